// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "shared_directory/file_place.h"
#include "shared_directory/file_replacement.h"

#include <array>

namespace zyl {

// The lock that lets one run at a time work on a table, from before the
// table is opened to the end of the run: an exclusive lock on a file of its
// own in the directory that really holds the table, so that every run that
// reaches the table, under any name, case or link, meets on it. Only the
// run that holds the lock removes the file, when it lets go: another run
// may have opened the same file and be waiting for its lock. A lock file
// this run makes is listed for an interrupt to remove from before it is
// made, and one another run made only once this run holds its lock.
//
// acquire comes once, before the table is opened, and release once at the
// end, whatever happened between; release after an acquire that failed
// does nothing. An interrupt while acquire waits leaves the other run's
// lock file alone.
class RunLock {
public:
    // The lock file's name, and the table's as the notices speak of it.
    RunLock(IoContext& io, const char* lockFile, const char* table)
        : io_(io), lockFile_(lockFile), table_(table)
    {
    }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Waits for the lock beside the table found: silently at first, then
    // with one line on standard error; a lock file that this user may not
    // open is waited for the same way, as most likely another member's run
    // holds it. A lock file this run makes gets the read and write bits of
    // the table found (the model), and as the superuser its owner and group.
    // False when not taken, with the stop held: a sharing violation when
    // the lock stayed held, or the file refused, for the whole wait, with
    // what to do; otherwise the system's code, saying so when a lock that
    // failed has left the lock file.
    bool acquire(const FilePlace& table, const FileFacts* model);
    // Lets the next run go on. A lock file that cannot be removed, or a
    // lock that cannot be let go of, is named on standard error and leaves
    // the run's status as it was.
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
    // The lock file as the diagnostics show it.
    std::array<char, longestPath> shown_{};
    // The name this run makes a lock file under before it puts it in place.
    TemporaryName unique_{};
    Handle handle_ = noHandle;
    bool held_ = false;
};

} // namespace zyl
