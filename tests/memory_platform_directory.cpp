// SPDX-License-Identifier: MIT
// Where a name leads in the in-memory platform: the directory's sync and
// listing, the links it follows, whether it was removed, and which file a
// handle is.
#include "memory_platform.h"

#include "platform/posix_errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zyl::testing {

SystemError MemoryPlatform::openDirectory(const char*, Handle& handle)
{
    if (SystemError error = enter(Call::openDirectory))
        return error;
    handle = nextHandle_++;
    directories_.insert(handle);
    return {};
}

SystemError MemoryPlatform::syncDirectory(Handle handle)
{
    if (directories_.count(handle) == 0)
        return posixError(EBADF);
    return enter(Call::syncDirectory);
}

SystemError MemoryPlatform::closeDirectory(Handle handle)
{
    return directories_.erase(handle) == 0 ? posixError(EBADF) : SystemError{};
}

SystemError MemoryPlatform::resolveLinks(const char* name, std::span<char> path)
{
    auto link = links.find(name);
    std::string found = link != links.end() && has(link->second) ? link->second : name;
    if (found.size() >= path.size())
        return posixError(ENAMETOOLONG);
    std::memcpy(path.data(), found.c_str(), found.size() + 1);
    return {};
}

bool MemoryPlatform::currentDirectoryRemoved()
{
    return directoryRemoved;
}

void MemoryPlatform::rewrite(const std::string& name, const std::string& bytes)
{
    files[name].bytes = bytes;
    ++files[name].modified;
}

// The file as it stands now while the name still leads to it, else as it
// was when opened.
SystemError MemoryPlatform::identifyOpen(Handle handle, FileIdentity& identity)
{
    if (SystemError error = enter(Call::identifyOpen))
        return error;
    auto open = handles_.find(handle);
    if (open == handles_.end() || open->second.writing)
        return posixError(EBADF);
    const Node* node = &open->second.node;
    if (auto now = files.find(open->second.name);
        now != files.end() && now->second.fileNumber == node->fileNumber)
        node = &now->second;
    identity = FileIdentity{};
    identity.regular = node->kind == Node::Kind::regular;
    identity.file = node->fileNumber;
    identity.size = node->bytes.size();
    identity.modified = node->modified;
    return {};
}

// The names as they were when the listing began, so that the visitor may
// remove them as it goes, as a real directory allows.
SystemError MemoryPlatform::listDirectory(DirectoryVisitor& visitor)
{
    if (SystemError error = enter(Call::listDirectory))
        return error;
    std::vector<std::string> names{".", ".."};
    for (const auto& [name, node] : files)
        names.push_back(name);
    if (listsOutOfOrder)
        std::reverse(names.begin(), names.end());
    for (const auto& name : names)
        visitor.visit(name);
    return {};
}

} // namespace zyl::testing
