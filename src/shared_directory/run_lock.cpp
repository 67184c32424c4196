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
    // The first try does not wait; later ones wait until the holder lets
    // go or the notice or the giving up is due. A lock won on a file no
    // longer under the name is tried again at once, within the same wait.
    unsigned wait = 0;
    bool place = true;
    for (;;) {
        bool renamed = false;
        SystemError error = tryLock(model, wait, place, renamed);
        if (!error && !renamed) {
            held_ = true;
            return true;
        }
        place = renamed;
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
        if (renamed) {
            wait = 0;
            continue;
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

// Puts a lock file of this run's making in place (place), else waits for
// the one there. Its lock counts only while it is still the file under the
// name (else renamed): its holder removes it before it lets go.
SystemError RunLock::tryLock(const FileFacts* model, unsigned waitMilliseconds, bool place,
                             bool& renamed)
{
    Platform& os = io_.platform;
    SystemError placing;
    if (place) {
        placing = placeNewLockFile(model);
        if (!placing)
            return {};
    }
    SystemError error =
        os.lock(directory_, lockFile_, LockFile::existing, 0, waitMilliseconds, handle_);
    // Gone meanwhile: its holder let go. With no lock file there, a failure
    // to make one is the run's own.
    if (error.notFound()) {
        if (placing && !placing.is(SystemError::Condition::nameTaken))
            return placing;
        renamed = true;
        return {};
    }
    if (error)
        return error;
    FileFacts opened;
    FileFacts named;
    error = os.fstat(handle_, opened);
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
    InterruptsDeferred deferred(os);
    interruptRegistry::listForRemoval(Listed::lockFile, directory_, lockFile_);
    return {};
}

// Made and locked under this process's own name, listed before it is made,
// then renamed where no file has the lock file's name, so that no interrupt
// finds it unlisted. A file under the own name is a killed run's leftover.
SystemError RunLock::placeNewLockFile(const FileFacts* model)
{
    Platform& os = io_.platform;
    FileFacts bits = model != nullptr ? *model : FileFacts{.permissions = 0666};
    bits.permissions &= 0666;
    SystemError error;
    for (int attempt = 0; attempt < changingNameTries; ++attempt) {
        temporaryName(lockFile_, os.process().id, static_cast<unsigned>(attempt), unique_);
        {
            InterruptsDeferred deferred(os);
            interruptRegistry::listForRemoval(Listed::lockFile, directory_, unique_.data());
        }
        error =
            os.lock(directory_, unique_.data(), LockFile::madeNew, bits.permissions, 0, handle_);
        if (!error)
            break;
        InterruptsDeferred deferred(os);
        // Nobody else has opened it: it goes.
        if (error.is(SystemError::Condition::lockFileLeft)) {
            (void)os.remove(directory_, unique_.data());
            error = {error.code(), error.native()};
        }
        interruptRegistry::forget(Listed::lockFile);
        if (!error.is(SystemError::Condition::nameTaken))
            return error;
    }
    if (error)
        return {error.code(), error.native()};
    // Whatever the umask, so that whoever may write the table may open it.
    if (model != nullptr)
        (void)os.setPermissions(handle_, bits, givenByThisUser(os, Give::bits));
    {
        InterruptsDeferred deferred(os);
        error = os.rename(directory_, unique_.data(), lockFile_, ExistingName::kept);
        if (!error) {
            interruptRegistry::listForRemoval(Listed::lockFile, directory_, lockFile_);
            return {};
        }
        (void)os.remove(directory_, unique_.data());
        interruptRegistry::forget(Listed::lockFile);
    }
    (void)os.close(handle_);
    return error;
}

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
    if (refused)
        reason.add("this user may not open the lock file, and it has stayed for ")
            .addDecimal(seconds)
            .add(" seconds; nothing was changed; ask its owner or an administrator to remove "
                 "it, or to let everyone who may write ")
            .add(table_)
            .add(" read and write it");
    else
        reason.add("another run has kept the table locked for ")
            .addDecimal(seconds)
            .add(" seconds; nothing was changed");
    io_.pending.hold(failure::sharingViolation, refused ? shown_.data() : table_, reason.view());
}

void RunLock::release()
{
    if (!held_)
        return;
    held_ = false;
    Platform& os = io_.platform;
    // Removed while the lock is held, so that a waiter that then wins the
    // old file sees it gone; a new lock file under the name is not ours.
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
