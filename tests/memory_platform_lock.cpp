// SPDX-License-Identifier: MIT
// The run lock of the in-memory platform, and the interrupts it takes.
#include "memory_platform.h"

#include "platform/posix_errors.h"
#include "shared_directory/interrupt_registry.h"

#include <cerrno>

namespace zyl::testing {

// Another process's hold on the lock is the clock's: lockBusyUntil and
// lockRefusedUntil stand for a holder and a lock file it may not open, under
// the name while they last; the holder takes its file along as it lets go.
// A file made new is nobody else's to hold.
SystemError MemoryPlatform::lock(Handle at, const char* name, LockFile file, unsigned permissions,
                                 unsigned waitMilliseconds, Handle& handle)
{
    handle = noHandle;
    SystemError fault = enter(Call::lock);
    std::string path;
    if (SystemError error = resolve(at, name, false, path))
        return fault ? fault : error;
    // As the system does, a failure of the lock itself comes after the file
    // was opened, or made, and leaves it; others come before.
    bool lockFailed = fault && (fault.native() == ENOLCK || fault.native() == EIO);
    if (fault && !lockFailed)
        return fault;
    if (!lockFailed && lockHandle_ != noHandle)
        return posixError(EDEADLK);
    const bool existing = file == LockFile::existing;
    if (existing && !lockFailed && clockMilliseconds < lockRefusedUntil)
        return {failure::accessDenied, EACCES, SystemError::Condition::lockRefused};
    if (existing && !lockFailed && clockMilliseconds < lockBusyUntil) {
        if (lockBusyUntil - clockMilliseconds > waitMilliseconds) {
            clockMilliseconds += waitMilliseconds;
            return {failure::generalFailure, EAGAIN, SystemError::Condition::lockHeld};
        }
        clockMilliseconds = lockBusyUntil;
    }
    const Node* node = find(path);
    if (!existing) {
        if (node != nullptr)
            return posixError(EEXIST);
        if (SystemError error = mayChangeEntryOf(path))
            return error;
        files[path] = newFile(path, permissions);
        node = &files[path];
    } else if (node == nullptr) {
        return posixError(ENOENT);
    } else if (node->kind == Node::Kind::link) {
        return {failure::pathNotFound, ELOOP, SystemError::Condition::nameIsLink};
    } else if (node->kind == Node::Kind::directory) {
        return posixError(EISDIR);
    } else if (!allowed(*node, 06)) {
        return {failure::accessDenied, EACCES, SystemError::Condition::lockRefused};
    }
    if (lockFailed)
        return {fault.code(), fault.native(), SystemError::Condition::lockFileLeft};
    lockPath_ = path;
    lockHandle_ = handle = newHandle(OpenFile{.path = path, .node = *node});
    return {};
}

void MemoryPlatform::followOnInterrupt(void (*carryOut)())
{
    carryOut_ = carryOut;
    seenRemovals_ = planRemovals();
}

void MemoryPlatform::deferInterrupts()
{
    observePlan(deferDepth_ > 0);
    ++deferDepth_;
}

void MemoryPlatform::allowInterrupts()
{
    observePlan(true);
    if (--deferDepth_ == 0 && interruptDeferred_) {
        interruptDeferred_ = false;
        interrupt();
    }
}

void MemoryPlatform::interrupt()
{
    if (ending || interruptDeferred_)
        return;
    if (deferDepth_ > 0) {
        interruptDeferred_ = true;
        return;
    }
    // Set first: the calls of the carrying out do not interrupt again.
    ending = Ending{.outputBefore = stdoutText, .offered = heldAtInterrupt()};
    if (carryOut_ != nullptr)
        carryOut_();
    ending->files = files;
    ending->stdoutText = stdoutText;
    ending->stderrText = stderrText;
}

MemoryPlatform::Removals MemoryPlatform::planRemovals() const
{
    Removals removals;
    if (carryOut_ == nullptr)
        return removals;
    for (const InterruptPlan::Removal& removal : interruptRegistry::plan().removals) {
        if (const char* name = removal.name.load())
            removals.emplace_back(removal.directory, name);
    }
    return removals;
}

// A change seen at a call made, or at a deferral begun, while interrupts
// were let through was made while they were.
void MemoryPlatform::observePlan(bool deferred)
{
    Removals now = planRemovals();
    if (now == seenRemovals_)
        return;
    unheldRemovalChanges_ += deferred ? 0 : 1;
    seenRemovals_ = std::move(now);
}

int MemoryPlatform::unheldRemovalChanges() const
{
    bool changedSince = deferDepth_ == 0 && planRemovals() != seenRemovals_;
    return unheldRemovalChanges_ + (changedSince ? 1 : 0);
}

std::vector<std::string> MemoryPlatform::removalsOnInterrupt() const
{
    std::vector<std::string> paths;
    for (const auto& [directory, name] : planRemovals()) {
        auto open = handles_.find(directory);
        bool elsewhere = directory != currentDirectory && open != handles_.end();
        paths.push_back(joined(elsewhere ? open->second.path : std::string(), name));
    }
    return paths;
}

std::string MemoryPlatform::heldAtInterrupt() const
{
    const ConsoleBytes* console =
        carryOut_ != nullptr ? interruptRegistry::plan().console.load() : nullptr;
    if (console == nullptr)
        return {};
    std::size_t from = console->offered;
    std::size_t to = console->collected;
    if (from >= to)
        return {};
    return {reinterpret_cast<const char*>(console->bytes) + from, to - from};
}

std::string MemoryPlatform::interruptNotice() const
{
    if (carryOut_ == nullptr)
        return {};
    const InterruptPlan& plan = interruptRegistry::plan();
    std::size_t length = plan.noticeLength;
    return {plan.notice, std::min(length, sizeof plan.notice)};
}

} // namespace zyl::testing
