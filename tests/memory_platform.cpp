// SPDX-License-Identifier: MIT
#include "memory_platform.h"

#include "platform/posix_errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace zyl::testing {

const char* callName(Call call)
{
    // One name a call, in the order of Call.
    // clang-format off
    static constexpr std::array<const char*, static_cast<std::size_t>(Call::count)> names{
        "open", "create", "stat", "read", "write", "fsync", "close", "rename", "unlink",
        "fsync directory", "list directory", "lock", "unlock", "console write",
        "removal at interrupt", "fstat", "console clear", "open directory", "identify open"};
    // clang-format on
    return names[static_cast<std::size_t>(call)];
}

std::string MemoryPlatform::contents(const std::string& name) const
{
    auto it = files.find(name);
    return it == files.end() ? std::string("<missing>") : it->second.bytes;
}

void MemoryPlatform::failCall(Call call, int nth, int error, bool persistent)
{
    faults_.push_back(Fault{call, nth, error, persistent});
}

void MemoryPlatform::shortenWrite(int nth, std::size_t accepted)
{
    shortWriteNth_ = nth;
    shortWriteBytes_ = accepted;
}

int MemoryPlatform::totalCalls() const
{
    int total = 0;
    for (int n : counts_)
        total += n;
    return total;
}

std::vector<std::string> MemoryPlatform::leftoverTemporaries() const
{
    std::vector<std::string> left;
    for (const auto& name : temporaries_) {
        if (has(name))
            left.push_back(name);
    }
    return left;
}

SystemError MemoryPlatform::enter(Call call)
{
    if (onCall)
        onCall(call);
    int n = ++counts_[static_cast<int>(call)];
    ++sequence_;
    for (const Fault& fault : faults_) {
        if (fault.call == call && (n == fault.nth || (fault.persistent && n > fault.nth))) {
            if (faultedAt_ == 0)
                faultedAt_ = sequence_;
            return posixError(fault.error);
        }
    }
    return {};
}

SystemError MemoryPlatform::meetBusy(const std::string& name)
{
    auto it = busyFor.find(name);
    if (it == busyFor.end() || it->second == 0)
        return {};
    --it->second;
    return {systemFailure::sharingViolation, EBUSY, SystemError::Condition::busyForAMoment};
}

SystemError MemoryPlatform::openForReading(const char* name, Handle& handle)
{
    return open(name, false, handle);
}

SystemError MemoryPlatform::openForReadingOrPipe(const char* name, Handle& handle)
{
    return open(name, true, handle);
}

SystemError MemoryPlatform::open(const char* name, bool pipeAllowed, Handle& handle)
{
    if (SystemError error = enter(Call::open))
        return error;
    if (SystemError error = meetBusy(name))
        return error;
    int opening = ++openings_[name];
    for (const Replacement& r : replacements_) {
        if (r.name != name || r.nth != opening)
            continue;
        if (r.gone == Replacement::Gone::entirely)
            files.erase(r.name);
        else if (r.gone == Replacement::Gone::dangling)
            putDanglingLink(r.name);
        else if (r.gone == Replacement::Gone::rewritten)
            rewrite(r.name, r.bytes);
        else
            put(r.name, r.bytes);
    }
    auto it = files.find(name);
    if (it == files.end() || it->second.danglingLink)
        return posixError(ENOENT);
    if (it->second.plantedLink)
        return SystemError::linkNotFollowed();
    if (it->second.directory)
        return posixError(EISDIR);
    if ((it->second.permissions & 0444) == 0)
        return posixError(EACCES);
    if (it->second.kind == Node::Kind::device ||
        (it->second.kind == Node::Kind::pipe && !pipeAllowed))
        return SystemError::notRegularFile();
    handle = nextHandle_++;
    handles_[handle] = OpenFile{name, 0, false, it->second};
    return {};
}

SystemError MemoryPlatform::createExclusive(const char* name, const FileFacts* model,
                                            Handle& handle)
{
    if (SystemError error = enter(Call::create))
        return error;
    if (SystemError error = meetBusy(name))
        return error;
    if (has(name))
        return posixError(EEXIST);
    Node node;
    if (model != nullptr) {
        node.permissions = model->permissions;
        node.owner = model->owner;
        node.attributes = model->attributes;
    }
    files[name] = node;
    temporaries_.push_back(name);
    handle = nextHandle_++;
    handles_[handle] = OpenFile{name, 0, true, {}};
    return {};
}

SystemError MemoryPlatform::inspect(const char* name, FileFacts& facts)
{
    if (SystemError error = enter(Call::inspect))
        return error;
    auto it = files.find(name);
    if (it == files.end() || it->second.danglingLink)
        return posixError(ENOENT);
    factsOf(it->second, facts);
    return {};
}

// The facts of the file as it was opened, which the name may no longer
// stand for; its bytes stand in for its identity.
SystemError MemoryPlatform::inspectOpen(Handle handle, const char* name, FileFacts& facts)
{
    if (SystemError error = enter(Call::inspectOpen))
        return error;
    auto open = handles_.find(handle);
    if (open == handles_.end() || open->second.writing || open->second.name != name)
        return posixError(EBADF);
    factsOf(open->second.node, facts);
    return {};
}

void MemoryPlatform::factsOf(const Node& node, FileFacts& facts)
{
    facts.permissions = node.permissions & 0777;
    facts.owner = node.owner;
    facts.group = 0;
    facts.attributes = node.attributes;
    facts.writeError = (node.permissions & 0200) != 0 ? SystemError{} : posixError(EACCES);
}

SystemError MemoryPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
{
    got = 0;
    if (SystemError error = enter(Call::read))
        return error;
    auto open = handles_.find(handle);
    if (open == handles_.end() || open->second.writing)
        return posixError(EBADF);
    const std::string& bytes = files[open->second.name].bytes;
    std::size_t left = bytes.size() - std::min(bytes.size(), open->second.position);
    got = std::min({left, into.size(), readChunk});
    std::memcpy(into.data(), bytes.data() + open->second.position, got);
    open->second.position += got;
    return {};
}

SystemError MemoryPlatform::write(Handle handle, std::span<const std::uint8_t> bytes,
                                  std::size_t& put)
{
    put = 0;
    if (SystemError error = enter(Call::write))
        return error;
    auto open = handles_.find(handle);
    if (open == handles_.end() || !open->second.writing)
        return posixError(EBADF);
    std::size_t taken = bytes.size();
    if (calls(Call::write) == shortWriteNth_) {
        taken = std::min(taken, shortWriteBytes_);
        if (faultedAt_ == 0)
            faultedAt_ = sequence_;
    }
    files[open->second.name].bytes.append(reinterpret_cast<const char*>(bytes.data()), taken);
    put = taken;
    return {};
}

SystemError MemoryPlatform::syncFile(Handle handle)
{
    if (SystemError error = enter(Call::syncFile))
        return error;
    return handles_.count(handle) != 0 ? SystemError{} : posixError(EBADF);
}

SystemError MemoryPlatform::close(Handle handle)
{
    SystemError error = enter(Call::close);
    auto open = handles_.find(handle);
    if (open == handles_.end())
        return posixError(EBADF);
    if (error && open->second.writing)
        failedWriteClose_ = true;
    // As on the real system, the handle is released even when close fails.
    handles_.erase(open);
    return error;
}

SystemError MemoryPlatform::rename(const char* from, const char* to)
{
    if (SystemError error = enter(Call::rename))
        return error;
    if (SystemError error = meetBusy(from))
        return error;
    if (SystemError error = meetBusy(to))
        return error;
    auto it = files.find(from);
    if (it == files.end())
        return posixError(ENOENT);
    auto target = files.find(to);
    if (target != files.end() && target->second.directory)
        return posixError(EISDIR);
    Node node = it->second;
    files.erase(it);
    files[to] = node;
    renamedAt_ = sequence_;
    return {};
}

SystemError MemoryPlatform::remove(const char* name)
{
    if (SystemError error = enter(Call::remove)) {
        failedLockRemoval_ = failedLockRemoval_ || name == lockName_;
        return error;
    }
    auto it = files.find(name);
    if (it == files.end())
        return posixError(ENOENT);
    if (it->second.directory)
        return posixError(EISDIR);
    files.erase(it);
    return {};
}

SystemError MemoryPlatform::removeRegularFile(const char* name)
{
    auto it = files.find(name);
    if (it != files.end() &&
        (it->second.directory || it->second.danglingLink || it->second.plantedLink ||
         it->second.kind != Node::Kind::regular)) {
        if (SystemError error = enter(Call::remove))
            return error;
        return SystemError::notRegularFile();
    }
    return remove(name);
}

} // namespace zyl::testing
