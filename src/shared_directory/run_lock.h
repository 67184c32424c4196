// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "shared_directory/file_place.h"
#include "shared_directory/file_replacement.h"

#include <array>

namespace zyl {

// One run at a time on a table, from before it is opened to the end of the
// run: an exclusive lock on a file beside the table where it really is, so
// that runs reaching it under any name, case or link meet on it. Only the
// holder removes the file: another run may have opened it and be waiting.
// An interrupt removes a lock file this run made, one another run made only
// once this run holds its lock. release comes once at the end whatever
// happened; after a failed acquire it does nothing.
class RunLock {
public:
    // The lock file's name, and the table's as the notices speak of it.
    RunLock(IoContext& io, const char* lockFile, const char* table)
        : io_(io), lockFile_(lockFile), table_(table)
    {
    }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Waits for the lock, silently at first, then with one line on standard
    // error; a lock file this user may not open is waited for the same way,
    // as most likely another member's run holds it. A lock file this run
    // makes gets the model's read and write bits, and as the superuser its
    // owner and group. False, with the stop held, when not taken: a sharing
    // violation when held or refused for the whole wait, else the system's.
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
