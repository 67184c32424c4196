// SPDX-License-Identifier: MIT
#include "shared_directory/run_lock.h"

#include "failure/failure_codes.h"
#include "failure/stop_report.h"
#include "shared_directory/interrupts_held.h"
#include "shared_directory/name_lookup.h"
#include "text/text_builder.h"

#include <array>

namespace zyl {

RunLock::RunLock(IoContext& io, const char* lockFile, const char* table)
    : io_(io), lockFile_(lockFile), table_(table)
{
}

void RunLock::placeBeside(std::string_view tablePath)
{
    constexpr std::string_view suffix = ".lock";
    if (tablePath == table_ || tablePath.size() + suffix.size() >= placed_.size())
        return;
    std::size_t length = tablePath.copy(placed_.data(), tablePath.size());
    length += suffix.copy(placed_.data() + length, suffix.size());
    placed_[length] = '\0';
    lockFile_ = placed_.data();
}

bool RunLock::acquire()
{
    Platform& os = io_.platform;
    // Whoever may write the table must be able to open a lock file this
    // run makes: it gets the table's bits. A first run has no table yet.
    // The table is looked for as the run will open it: under any case.
    FileFacts table;
    const FileFacts* model = &table;
    SystemError error = os.inspect(table_, table);
    if (error.notFound()) {
        std::array<char, 256> found{};
        bool exactListed = false;
        if (!findNameIgnoringCase(os, table_, found, exactListed) && found[0] != '\0')
            error = os.inspect(found.data(), table);
    }
    if (error) {
        if (!error.notFound()) {
            io_.holdSystemError(error, table_, "cannot lock the table");
            return false;
        }
        model = nullptr;
    }
    const std::uint64_t start = os.monotonicMilliseconds();
    bool noticed = false;
    // The first try does not wait; after it, the wait for a held lock ends
    // when its holder lets go, or when the notice or the giving up is due.
    unsigned wait = 0;
    for (;;) {
        error = take(model, wait);
        if (!error) {
            held_ = true;
            return true;
        }
        const bool refused = error.is(SystemError::Condition::lockRefused);
        if (!refused && !error.is(SystemError::Condition::lockHeld)) {
            holdLockError(error);
            return false;
        }
        std::uint64_t waited = os.monotonicMilliseconds() - start;
        if (waited >= giveUpAfterMilliseconds) {
            holdGivingUp(refused);
            return false;
        }
        if (!noticed && waited >= noticeAfterMilliseconds) {
            writeDiagnostic(os, table_, "waiting for another run to finish");
            noticed = true;
        }
        if (refused) {
            // Nothing tells when such a file goes: look again soon.
            os.sleepMilliseconds(refusedRetryMilliseconds);
            wait = 0;
        } else {
            std::uint64_t until = noticed ? giveUpAfterMilliseconds : noticeAfterMilliseconds;
            wait = static_cast<unsigned>(until - waited);
        }
    }
}

// From the moment the lock is taken an interrupt removes the lock file.
// The wait lets interrupts through, so Ctrl+C still ends the run; one just
// as the lock is won leaves the lock file, which the next run removes.
SystemError RunLock::take(const FileFacts* model, unsigned waitMilliseconds)
{
    Platform& os = io_.platform;
    if (waitMilliseconds > 0) {
        if (SystemError error = os.waitForLock(lockFile_, model, waitMilliseconds, handle_))
            return error;
        InterruptsHeld held(os);
        return listForRemoval();
    }
    InterruptsHeld held(os);
    if (SystemError error = os.waitForLock(lockFile_, model, 0, handle_))
        return error;
    return listForRemoval();
}

SystemError RunLock::listForRemoval()
{
    Platform& os = io_.platform;
    SystemError error = os.removeOnInterrupt(lockFile_);
    if (error) {
        (void)os.remove(lockFile_);
        (void)os.unlock(handle_);
    }
    return error;
}

// Only the holder of the lock removes the lock file: another run may have
// opened the same file meanwhile and hold its lock. A file that could not
// be locked therefore stays, and the next run that takes its lock removes
// it at its end, as every holder does.
void RunLock::holdLockError(SystemError error)
{
    Platform& os = io_.platform;
    TextBuilder<256> reason;
    reason.add("cannot lock the table: ").add(describeSystemError(os, error));
    if (error.is(SystemError::Condition::lockFileLeft))
        reason.add("; the lock file was left, and the next run removes it");
    io_.pending.hold(error.code(), lockFile_, reason.view());
}

void RunLock::holdGivingUp(bool refused)
{
    TextBuilder<320> reason;
    const unsigned seconds = giveUpAfterMilliseconds / 1000;
    if (refused) {
        reason.add("this user may not open the lock file, and it has stayed for ")
            .addDecimal(seconds)
            .add(" seconds; nothing was changed; ask its owner or an administrator to remove "
                 "it, or to let everyone who may write ")
            .add(table_)
            .add(" read and write it");
        io_.pending.hold(failure::sharingViolation, lockFile_, reason.view());
        return;
    }
    reason.add("another run has kept the table locked for ")
        .addDecimal(seconds)
        .add(" seconds; nothing was changed");
    io_.pending.hold(failure::sharingViolation, table_, reason.view());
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
        writeDiagnostic(os, lockFile_, "cannot remove the lock file", removed);
    else if (released)
        writeDiagnostic(os, lockFile_, "cannot let go of the lock", released);
}

} // namespace zyl
