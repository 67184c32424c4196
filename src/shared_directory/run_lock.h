// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "shared_directory/file_place.h"
#include "shared_directory/file_replacement.h"

#include <array>

namespace zyl {

// One run at a time on a table, from before it is opened to the end of the
// run: an exclusive lock on a file of its own in the directory that really
// holds the table, so that every run that reaches the table, under any
// name, case or link, meets on it. Only the run that holds the lock removes
// the file: another run may have opened it and be waiting. A lock file this
// run makes is listed for an interrupt to remove from before it is made; one
// another run made, only once this run holds its lock. acquire comes once,
// release once at the end whatever happened between; release after a failed
// acquire does nothing.
class RunLock {
public:
    // The lock file's name, and the table's as the notices speak of it.
    RunLock(IoContext& io, const char* lockFile, const char* table)
        : io_(io), lockFile_(lockFile), table_(table)
    {
    }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Waits for the lock beside the table found, silently at first, then
    // with one line on standard error; a lock file this user may not open
    // is waited for the same way, as most likely another member's run holds
    // it. A lock file this run makes gets the read and write bits of the
    // model, and as the superuser its owner and group. False, with the stop
    // held, when not taken: a sharing violation when the lock stayed held
    // or refused for the whole wait; otherwise the system's code.
    bool acquire(const FilePlace& table, const FileFacts* model);
    // A lock file that cannot be removed, or a lock that cannot be let go
    // of, is named on standard error and leaves the run's status as it was.
    void release();

private:
    SystemError tryLock(const FileFacts* model, unsigned waitMilliseconds, bool place,
                        bool& renamed);
    SystemError placeNewLockFile(const FileFacts* model);
    void holdLockError(SystemError error);
    void holdGivingUp(bool refused);

    IoContext& io_;
    const char* lockFile_;
    const char* table_;
    Handle directory_ = currentDirectory;
    // As the diagnostics show it.
    std::array<char, longestPath> shown_{};
    // The name this run makes a lock file under before it puts it in place.
    TemporaryName unique_{};
    Handle handle_ = noHandle;
    bool held_ = false;
};

} // namespace zyl
