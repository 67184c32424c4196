// SPDX-License-Identifier: MIT
#include "shared_directory/run_lock.h"

#include "failure/failure_codes.h"
#include "failure/stop_report.h"
#include "failure/text_builder.h"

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
        int error = retryInterrupted([&] { return os.tryLock(lockFile_, handle_); });
        if (error == 0) {
            held_ = true;
            return true;
        }
        if (error != EAGAIN) {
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

void RunLock::release()
{
    if (!held_)
        return;
    held_ = false;
    int error = retryInterrupted([&] { return io_.platform.unlock(lockFile_, handle_); });
    if (error != 0 && error != ENOENT) {
        TextBuilder<160> reason;
        reason.add("cannot remove the lock file: ").add(io_.platform.describeError(error));
        writeDiagnostic(io_.platform, lockFile_, reason.view());
    }
}

} // namespace zyl
