// SPDX-License-Identifier: MIT
// The run lock and the removals at an interrupt of the in-memory platform.
#include "memory_platform.h"

#include "platform/posix_errors.h"

#include <algorithm>
#include <cerrno>

namespace zyl::testing {

SystemError MemoryPlatform::waitForLock(const char* name, const FileFacts* model,
                                        unsigned waitMilliseconds, Handle& handle)
{
    if (SystemError error = enter(Call::lock)) {
        // As the system does, a failure of the lock itself comes after the
        // file was opened, or made, and leaves it; others come before.
        if (error.native() != ENOLCK && error.native() != EIO)
            return error;
        if (!has(name))
            files[name] = Node{};
        return {error.code(), error.native(), SystemError::Condition::lockFileLeft};
    }
    if (lockHandle_ != 0)
        return posixError(EDEADLK);
    if (clockMilliseconds < lockRefusedUntil)
        return {systemFailure::accessDenied, EACCES, SystemError::Condition::lockRefused};
    if (clockMilliseconds < lockBusyUntil) {
        if (lockBusyUntil - clockMilliseconds > waitMilliseconds) {
            clockMilliseconds += waitMilliseconds;
            return {systemFailure::generalFailure, EAGAIN, SystemError::Condition::lockHeld};
        }
        clockMilliseconds = lockBusyUntil;
    }
    if (!has(name)) {
        Node node;
        if (model != nullptr) {
            node.permissions = model->permissions & 0666;
            node.owner = model->owner;
        }
        files[name] = node;
    }
    lockName_ = name;
    lockHandle_ = handle = nextHandle_++;
    return {};
}

SystemError MemoryPlatform::unlock(Handle handle)
{
    SystemError error = enter(Call::unlock);
    if (handle != lockHandle_ || lockHandle_ == 0)
        return posixError(EBADF);
    // As on the real system, the lock goes with the handle even when
    // closing it fails.
    lockHandle_ = 0;
    return error;
}

SystemError MemoryPlatform::removeOnInterrupt(const char* name)
{
    if (SystemError error = enter(Call::removeOnInterrupt))
        return error;
    unheldRemovalChanges_ += holdDepth_ > 0 ? 0 : 1;
    removals_.emplace_back(name);
    return {};
}

void MemoryPlatform::forgetOnInterrupt(const char* name)
{
    unheldRemovalChanges_ += holdDepth_ > 0 ? 0 : 1;
    auto listed = std::find(removals_.rbegin(), removals_.rend(), name);
    if (listed != removals_.rend())
        removals_.erase(std::next(listed).base());
}

} // namespace zyl::testing
