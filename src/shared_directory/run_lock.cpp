// SPDX-License-Identifier: MIT
#include "shared_directory/run_lock.h"

#include "failure/failure.h"
#include "shared_directory/interrupt_registry.h"
#include "text/text_builder.h"

namespace zyl {

constexpr unsigned noticeAfterMilliseconds = 1000;
constexpr unsigned giveUpAfterMilliseconds = 30000;
// Nothing tells when a lock file this user may not open goes: it is looked
// at again this often.
constexpr unsigned refusedRetryMilliseconds = 10;

bool RunLock::acquire(const FilePlace& table, const FileFacts* model)
{
    Platform& os = io_.platform;
    directory_ = table.directory();
    table.shown(lockFile_, shown_);
    const std::uint64_t start = os.monotonicMilliseconds();
    bool noticed = false;
    // The first try does not wait; after it, the wait for a held lock ends
    // when its holder lets go, or when the notice or the giving up is due.
    // A lock won on a file that is no longer under the name is let go and
    // the name tried again at once: as runs come and go, each holder takes
    // its lock file with it, and the whole wait bounds how often that may
    // happen.
    unsigned wait = 0;
    for (;;) {
        bool renamed = false;
        SystemError error = tryLock(model, wait, renamed);
        if (!error && !renamed) {
            held_ = true;
            return true;
        }
        const bool refused = error.is(SystemError::Condition::lockRefused);
        if (error && !refused && !error.is(SystemError::Condition::lockHeld)) {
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
            os.sleepMilliseconds(refusedRetryMilliseconds);
            wait = 0;
        } else {
            std::uint64_t until = noticed ? giveUpAfterMilliseconds : noticeAfterMilliseconds;
            wait = static_cast<unsigned>(until - waited);
        }
    }
}

// The lock counts only while the file locked is still the one under the
// name: its holder removes it before it lets go, and a waiter that then
// wins the old file must try the name again (renamed), so that all runs
// meet on the one file that is there.
SystemError RunLock::tryLock(const FileFacts* model, unsigned waitMilliseconds, bool& renamed)
{
    Platform& os = io_.platform;
    FileFacts bits = model != nullptr ? *model : FileFacts{.permissions = 0666};
    bits.permissions &= 0666;
    bool made = false;
    if (SystemError error =
            os.lock(directory_, lockFile_, bits.permissions, waitMilliseconds, handle_, made))
        return error;
    // Whatever the umask, so that whoever may write the table may open it.
    if (made && model != nullptr)
        (void)os.setPermissions(handle_, bits, givenByThisUser(os, Give::bits));
    FileFacts opened;
    FileFacts named;
    SystemError error = os.fstat(handle_, opened);
    if (error)
        error = {error.code(), error.native(), SystemError::Condition::lockFileLeft};
    else if (opened.kind == FileKind::directory)
        error = SystemError::isDirectory();
    else if (opened.kind != FileKind::regular)
        error = SystemError::notRegularFile();
    else if (opened.linkCount == 0 || os.lstat(directory_, lockFile_, named) ||
             !named.sameFile(opened))
        renamed = true;
    if (error || renamed) {
        (void)os.close(handle_);
        return error;
    }
    // From the moment the lock is taken an interrupt removes the lock file;
    // one just as the lock is won leaves the file, which the next run
    // removes.
    InterruptsDeferred deferred(os);
    interruptRegistry::listForRemoval(Listed::lockFile, directory_, lockFile_);
    return {};
}

// Only the holder of the lock removes the lock file: another run may have
// opened the same file meanwhile and hold its lock. A file that could not
// be locked therefore stays, and the next run that takes its lock removes
// it at its end, as every holder does.
void RunLock::holdLockError(SystemError error)
{
    TextBuilder<256> reason;
    reason.add("cannot lock the table: ").add(describeSystemError(io_.platform, error));
    if (error.is(SystemError::Condition::lockFileLeft))
        reason.add("; the lock file was left, and the next run removes it");
    io_.pending.hold(error.code(), shown_.data(), reason.view());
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
        io_.pending.hold(failure::sharingViolation, shown_.data(), reason.view());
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
    // that then wins the lock of the old file sees it is gone. Once the
    // name is gone a new lock file may appear under it, which an interrupt
    // must then leave alone.
    SystemError removed;
    {
        InterruptsDeferred deferred(os);
        removed = os.remove(directory_, lockFile_);
        interruptRegistry::forget(Listed::lockFile);
    }
    // The lock goes with the handle even when closing it fails.
    SystemError released = os.close(handle_);
    if (removed && !removed.notFound())
        writeDiagnostic(os, shown_.data(), "cannot remove the lock file", removed);
    else if (released)
        writeDiagnostic(os, shown_.data(), "cannot let go of the lock", released);
}

} // namespace zyl
