// SPDX-License-Identifier: MIT
#pragma once

#include "failure/pending_error.h"

namespace zyl {

// The lock that lets one run at a time work on the table of a directory,
// from before the table is opened to the end of the run. It lives in a
// lock file of its own beside the table, which the run that holds the
// lock removes when it lets go, so that nothing of it stays behind.
class RunLock {
public:
    static constexpr unsigned noticeAfterMilliseconds = 1000;
    static constexpr unsigned giveUpAfterMilliseconds = 30000;
    // How often a lock file that this user may not open is tried again;
    // a held lock is waited for until its holder lets go.
    static constexpr unsigned refusedRetryMilliseconds = 10;

    // The lock file's name, and the name the waiting notice speaks of.
    RunLock(IoContext& io, const char* lockFile, const char* table);
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Waits for the lock: silently at first, then with one line on
    // standard error; when another run keeps it too long, gives up and
    // holds the code of a sharing violation. A lock file that this user
    // may not open is waited for the same way, as it is most likely
    // another member's run that holds it. False when not taken.
    bool acquire();
    // Lets the next run go on. A lock file that cannot be removed is
    // named on standard error; it is harmless, as the next run locks it.
    void release();

private:
    SystemError take(const FileFacts* model, unsigned waitMilliseconds);
    SystemError listForRemoval();
    void holdLockError(SystemError error);
    void holdGivingUp(bool refused);
    void report(Platform& os, std::string_view what, SystemError error) const;

    IoContext& io_;
    const char* lockFile_;
    const char* table_;
    Handle handle_ = -1;
    bool held_ = false;
};

} // namespace zyl
