// SPDX-License-Identifier: MIT
#include "shared_directory/run_lock.h"

#include "failure/failure_codes.h"
#include "failure/stop_report.h"
#include "failure/text_builder.h"
#include "shared_directory/interrupts_held.h"

namespace zyl {

RunLock::RunLock(IoContext& io, const char* lockFile, const char* table)
    : io_(io), lockFile_(lockFile), table_(table)
{
}

bool RunLock::acquire()
{
    Platform& os = io_.platform;
    const std::uint64_t start = os.monotonicMilliseconds();
    bool noticed = false;
    for (;;) {
        SystemError error = lockAndListForRemoval();
        if (!error) {
            held_ = true;
            return true;
        }
        if (!error.is(SystemError::Condition::lockHeld)) {
            io_.holdSystemError(error, lockFile_, "cannot lock the table");
            return false;
        }
        std::uint64_t waited = os.monotonicMilliseconds() - start;
        if (waited >= giveUpAfterMilliseconds) {
            TextBuilder<128> reason;
            reason.add("another run has kept the table locked for ")
                .addDecimal(giveUpAfterMilliseconds / 1000)
                .add(" seconds; nothing was changed");
            io_.pending.hold(failure::sharingViolation, table_, reason.view());
            return false;
        }
        if (!noticed && waited >= noticeAfterMilliseconds) {
            writeDiagnostic(os, table_, "waiting for another run to finish");
            noticed = true;
        }
        os.sleepMilliseconds(pollMilliseconds);
    }
}

// An interrupt from the moment the lock is taken removes the lock file.
SystemError RunLock::lockAndListForRemoval()
{
    Platform& os = io_.platform;
    InterruptsHeld held(os);
    SystemError error = os.tryLock(lockFile_, handle_);
    if (error)
        return error;
    if (error = os.removeOnInterrupt(lockFile_); error) {
        (void)os.remove(lockFile_);
        (void)os.unlock(handle_);
    }
    return error;
}

void RunLock::release()
{
    if (!held_)
        return;
    held_ = false;
    Platform& os = io_.platform;
    // The lock file goes while the lock is still held, so that a waiter
    // that then wins the lock of the old file sees it is gone.
    SystemError removed;
    {
        // Once the name is gone a new lock file may appear under it, which
        // an interrupt must then leave alone.
        InterruptsHeld held(os);
        removed = os.remove(lockFile_);
        os.forgetOnInterrupt(lockFile_);
    }
    // The lock goes with the handle even when closing it fails.
    SystemError released = os.unlock(handle_);
    if (removed && !removed.notFound())
        report(os, "cannot remove the lock file", removed);
    else if (released)
        report(os, "cannot let go of the lock", released);
}

void RunLock::report(Platform& os, std::string_view what, SystemError error) const
{
    TextBuilder<160> reason;
    reason.add(what).add(": ").add(describeSystemError(os, error));
    writeDiagnostic(os, lockFile_, reason.view());
}

} // namespace zyl
