// SPDX-License-Identifier: MIT
// The run lock of the in-memory platform, and the interrupt plan it
// follows.
#include "memory_platform.h"

#include "platform/posix_errors.h"
#include "shared_directory/interrupt_registry.h"

#include <cerrno>

namespace zyl::testing {

// Another process's hold on the lock is the clock's: lockBusyUntil and
// lockRefusedUntil stand for a holder and a lock file it may not open.
SystemError MemoryPlatform::lock(Handle at, const char* name, unsigned permissions,
                                 unsigned waitMilliseconds, Handle& handle, bool& made)
{
    handle = noHandle;
    made = false;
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
    if (!lockFailed && clockMilliseconds < lockRefusedUntil)
        return {systemFailure::accessDenied, EACCES, SystemError::Condition::lockRefused};
    if (!lockFailed && clockMilliseconds < lockBusyUntil) {
        if (lockBusyUntil - clockMilliseconds > waitMilliseconds) {
            clockMilliseconds += waitMilliseconds;
            return {systemFailure::generalFailure, EAGAIN, SystemError::Condition::lockHeld};
        }
        clockMilliseconds = lockBusyUntil;
    }
    const Node* node = find(path);
    if (node == nullptr) {
        if (SystemError error = mayChangeEntryOf(path))
            return error;
        files[path] = Node{.permissions = permissions & ~umask & 0777,
                           .owner = processUser,
                           .group = processGroup};
        node = &files[path];
        made = true;
    } else if (node->kind == Node::Kind::link) {
        return {systemFailure::pathNotFound, ELOOP, SystemError::Condition::nameIsLink};
    } else if (node->kind == Node::Kind::directory) {
        return posixError(EISDIR);
    } else if (!allowed(*node, 06)) {
        return {systemFailure::accessDenied, EACCES, SystemError::Condition::lockRefused};
    }
    if (lockFailed)
        return {fault.code(), fault.native(), SystemError::Condition::lockFileLeft};
    lockPath_ = path;
    lockHandle_ = handle = newHandle(OpenFile{.path = path, .node = *node});
    return {};
}

void MemoryPlatform::followOnInterrupt(void (* /*carryOut*/)())
{
    plan_ = &interruptRegistry::plan();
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
    --deferDepth_;
}

MemoryPlatform::Removals MemoryPlatform::planRemovals() const
{
    Removals removals;
    if (plan_ == nullptr)
        return removals;
    std::size_t count = plan_->removalCount;
    for (std::size_t i = 0; i < count && i < InterruptPlan::removalSlots; ++i)
        removals.emplace_back(plan_->removals[i].directory, plan_->removals[i].name);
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
    if (plan_ == nullptr || plan_->console == nullptr)
        return {};
    std::size_t from = plan_->console->offered;
    std::size_t to = plan_->console->collected;
    if (from >= to)
        return {};
    return {reinterpret_cast<const char*>(plan_->console->bytes) + from, to - from};
}

std::string MemoryPlatform::interruptNotice() const
{
    if (plan_ == nullptr)
        return {};
    std::size_t length = plan_->noticeLength;
    return {plan_->notice, std::min(length, sizeof plan_->notice)};
}

} // namespace zyl::testing
