// SPDX-License-Identifier: MIT
#include "memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zyl::testing {

const char* callName(Call call)
{
    static const char* const names[] = {"open",   "create",          "stat",           "read",
                                        "write",  "fsync",           "close",          "rename",
                                        "unlink", "fsync directory", "list directory", "lock",
                                        "unlock", "console write"};
    return names[static_cast<int>(call)];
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

int MemoryPlatform::enter(Call call)
{
    int n = ++counts_[static_cast<int>(call)];
    ++sequence_;
    for (const Fault& fault : faults_) {
        if (fault.call == call && (n == fault.nth || (fault.persistent && n > fault.nth))) {
            if (faultedAt_ == 0)
                faultedAt_ = sequence_;
            return fault.error;
        }
    }
    return 0;
}

int MemoryPlatform::openForReading(const char* name, Handle& handle)
{
    if (int error = enter(Call::open))
        return error;
    int opening = ++openings_[name];
    for (const Replacement& r : replacements_) {
        if (r.name == name && r.nth == opening)
            put(r.name, r.bytes);
    }
    auto it = files.find(name);
    if (it == files.end() || it->second.danglingLink)
        return ENOENT;
    if (it->second.directory)
        return EISDIR;
    if ((it->second.permissions & 0444) == 0)
        return EACCES;
    handle = nextHandle_++;
    handles_[handle] = OpenFile{name, 0, false};
    return 0;
}

int MemoryPlatform::createTemporary(const char* name, const FileFacts* model, Handle& handle)
{
    if (int error = enter(Call::create))
        return error;
    if (has(name))
        return EEXIST;
    Node node;
    if (model != nullptr) {
        node.permissions = model->permissions;
        node.owner = model->owner;
    }
    files[name] = node;
    temporaries_.push_back(name);
    handle = nextHandle_++;
    handles_[handle] = OpenFile{name, 0, true};
    return 0;
}

int MemoryPlatform::inspect(const char* name, FileFacts& facts)
{
    if (int error = enter(Call::inspect))
        return error;
    auto it = files.find(name);
    if (it == files.end() || it->second.danglingLink)
        return ENOENT;
    facts.permissions = it->second.permissions & 0777;
    facts.owner = it->second.owner;
    facts.group = 0;
    facts.writeError = (it->second.permissions & 0200) != 0 ? 0 : EACCES;
    return 0;
}

int MemoryPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
{
    got = 0;
    if (int error = enter(Call::read))
        return error;
    auto open = handles_.find(handle);
    if (open == handles_.end() || open->second.writing)
        return EBADF;
    const std::string& bytes = files[open->second.name].bytes;
    std::size_t left = bytes.size() - std::min(bytes.size(), open->second.position);
    got = std::min({left, into.size(), readChunk});
    std::memcpy(into.data(), bytes.data() + open->second.position, got);
    open->second.position += got;
    return 0;
}

int MemoryPlatform::write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& put)
{
    put = 0;
    if (int error = enter(Call::write))
        return error;
    auto open = handles_.find(handle);
    if (open == handles_.end() || !open->second.writing)
        return EBADF;
    std::size_t taken = bytes.size();
    if (calls(Call::write) == shortWriteNth_) {
        taken = std::min(taken, shortWriteBytes_);
        if (faultedAt_ == 0)
            faultedAt_ = sequence_;
    }
    files[open->second.name].bytes.append(reinterpret_cast<const char*>(bytes.data()), taken);
    put = taken;
    return 0;
}

int MemoryPlatform::syncFile(Handle handle)
{
    if (int error = enter(Call::syncFile))
        return error;
    return handles_.count(handle) != 0 ? 0 : EBADF;
}

int MemoryPlatform::close(Handle handle)
{
    int error = enter(Call::close);
    auto open = handles_.find(handle);
    if (open == handles_.end())
        return EBADF;
    if (error != 0 && error != EINTR && open->second.writing)
        failedWriteClose_ = true;
    // As on the real system, the handle is released even when close fails.
    handles_.erase(open);
    return error;
}

int MemoryPlatform::rename(const char* from, const char* to)
{
    if (int error = enter(Call::rename))
        return error;
    auto it = files.find(from);
    if (it == files.end())
        return ENOENT;
    auto target = files.find(to);
    if (target != files.end() && target->second.directory)
        return EISDIR;
    Node node = it->second;
    files.erase(it);
    files[to] = node;
    renamedAt_ = sequence_;
    return 0;
}

int MemoryPlatform::remove(const char* name)
{
    if (int error = enter(Call::remove))
        return error;
    return files.erase(name) != 0 ? 0 : ENOENT;
}

int MemoryPlatform::syncDirectory()
{
    return enter(Call::syncDirectory);
}

int MemoryPlatform::listDirectory(DirectoryVisitor& visitor)
{
    if (int error = enter(Call::listDirectory))
        return error;
    visitor.visit(".");
    visitor.visit("..");
    for (const auto& [name, node] : files)
        visitor.visit(name);
    return 0;
}

int MemoryPlatform::tryLock(const char* name, Handle& handle)
{
    if (int error = enter(Call::lock))
        return error;
    if (lockHandle_ != 0)
        return EDEADLK;
    if (lockBusyAttempts != 0) {
        if (lockBusyAttempts > 0)
            --lockBusyAttempts;
        return EAGAIN;
    }
    if (!has(name))
        files[name] = Node{};
    lockHandle_ = handle = nextHandle_++;
    return 0;
}

int MemoryPlatform::unlock(const char* name, Handle handle)
{
    int error = enter(Call::unlock);
    if (handle != lockHandle_ || lockHandle_ == 0)
        return EBADF;
    if (error == EINTR)
        return error;
    // As on the real system, the lock goes with the handle even when the
    // file cannot be removed.
    lockHandle_ = 0;
    if (error != 0)
        return error;
    return files.erase(name) != 0 ? 0 : ENOENT;
}

int MemoryPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                std::size_t& put)
{
    put = 0;
    if (int error = enter(Call::writeStream))
        return error;
    std::string& sink = stream == Stream::output ? stdoutText : stderrText;
    sink.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    put = bytes.size();
    return 0;
}

bool MemoryPlatform::isTerminal(Stream stream)
{
    return stream == Stream::output && outputIsTerminal;
}

std::string_view MemoryPlatform::describeError(int error)
{
    return std::strerror(error);
}

} // namespace zyl::testing
