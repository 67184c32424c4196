// SPDX-License-Identifier: MIT
// The in-memory platform's calls on names: directories opened and listed,
// names looked at without following them, links read, entries renamed and
// removed.
#include "memory_platform.h"

#include "platform/posix_errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zyl::testing {

// Links are followed to the end, the last one included, so a name that is a link to a directory
// opens that directory. The handle stays noHandle on every failure.
SystemError MemoryPlatform::openDirectory(Handle at, const char* path, Handle& directory)
{
    directory = noHandle;
    if (SystemError error = enter(Call::openDirectory))
        return error;
    std::string found;
    if (SystemError error = resolve(at, path, true, found))
        return error;
    const Node* node = find(found);
    if (node == nullptr)
        return posixError(ENOENT);
    if (node->kind != Node::Kind::directory)
        return posixError(ENOTDIR);
    if (!allowed(*node, 04))
        return posixError(EACCES);
    // The handle keeps the path with its links resolved and a copy of the node, not a pointer,
    // because the entry in files may be moved or erased while the handle is open.
    directory = newHandle(OpenFile{.path = found, .node = *node, .directory = true});
    return {};
}

// The entry at the name itself, a link not followed, after what another
// program does on the way there.
SystemError MemoryPlatform::entryAt(Call call, Handle at, const char* name, const Node*& node)
{
    if (SystemError error = enter(call))
        return error;
    std::string path;
    if (SystemError error = resolve(at, name, false, path))
        return error;
    // The lookup has to come after this step, which may replace or remove the entry; a pointer
    // taken before it could be stale.
    approach(path, false);
    node = find(path);
    return node == nullptr ? posixError(ENOENT) : SystemError{};
}

SystemError MemoryPlatform::lstat(Handle at, const char* name, FileFacts& facts)
{
    const Node* node = nullptr;
    if (SystemError error = entryAt(Call::look, at, name, node))
        return error;
    factsOf(*node, false, facts);
    return {};
}

SystemError MemoryPlatform::readLink(Handle at, const char* name, FileFacts& link,
                                     std::span<char> target)
{
    const Node* node = nullptr;
    if (SystemError error = entryAt(Call::readLink, at, name, node))
        return error;
    if (node->kind != Node::Kind::link)
        return posixError(EINVAL);
    // The terminating null must fit as well: a target of 10 characters needs room for 11. One that
    // does not fit is refused, never cut short.
    if (node->target.size() >= target.size())
        return posixError(ENAMETOOLONG);
    std::memcpy(target.data(), node->target.c_str(), node->target.size() + 1);
    factsOf(*node, false, link);
    return {};
}

// Tests the node at the name itself, so for a link the link's own permissions count. Nothing is
// opened or changed.
SystemError MemoryPlatform::mayWrite(Handle at, const char* name)
{
    if (SystemError error = enter(Call::mayWrite))
        return error;
    std::string path;
    if (SystemError error = resolve(at, name, false, path))
        return error;
    const Node* node = find(path);
    if (node == nullptr)
        return posixError(ENOENT);
    return allowed(*node, 02) ? SystemError{} : posixError(EACCES);
}

// Within one directory, as the program renames; what the directory held
// under the new name goes, unless it is to be kept, and a directory takes
// its entries along. The lock file of another process that holds the lock,
// or that this user may not open, is under the name while it does.
SystemError MemoryPlatform::rename(Handle at, const char* from, const char* to,
                                   ExistingName existing)
{
    if (SystemError error = enter(Call::rename))
        return error;
    std::string source;
    std::string target;
    if (SystemError error = resolve(at, from, false, source))
        return error;
    if (SystemError error = resolve(at, to, false, target))
        return error;
    if (SystemError error = meetBusy(source))
        return error;
    if (SystemError error = meetBusy(target))
        return error;
    const Node* moving = find(source);
    if (moving == nullptr)
        return posixError(ENOENT);
    if (SystemError error = mayChangeEntryOf(source))
        return error;
    if (SystemError error = mayChangeEntryOf(target))
        return error;
    bool directory = moving->kind == Node::Kind::directory;
    if (existing == ExistingName::kept &&
        (find(target) != nullptr || clockMilliseconds < lockBusyUntil ||
         clockMilliseconds < lockRefusedUntil))
        return posixError(EEXIST);
    if (const Node* replaced = find(target); replaced != nullptr && source != target) {
        if (replaced->kind == Node::Kind::directory && !directory)
            return posixError(EISDIR);
        if (replaced->kind != Node::Kind::directory && directory)
            return posixError(ENOTDIR);
    }
    if (source != target) {
        Node node = *moving;
        files.erase(source);
        files[target] = std::move(node);
        const std::string inside = source + "/";
        for (auto it = files.lower_bound(inside);
             it != files.end() && it->first.compare(0, inside.size(), inside) == 0;) {
            files[target + "/" + it->first.substr(inside.size())] = it->second;
            it = files.erase(it);
        }
        if (lockPath_ == source)
            lockPath_ = target;
        for (auto& [handle, open] : handles_) {
            if (open.path == source)
                open.path = target;
        }
    }
    renamedAt_ = sequence_;
    return {};
}

SystemError MemoryPlatform::remove(Handle at, const char* name)
{
    // The fault is held back until the name is resolved, so that the flag below can tell whether
    // the lock file was the one meant.
    SystemError fault = enter(Call::remove);
    std::string path;
    SystemError error = resolve(at, name, false, path);
    if (fault) {
        failedLockRemoval_ = failedLockRemoval_ || (!error && path == lockPath_);
        return fault;
    }
    if (error)
        return error;
    const Node* node = find(path);
    if (node == nullptr)
        return posixError(ENOENT);
    if (node->kind == Node::Kind::directory)
        return posixError(EISDIR);
    // The right to change the directory decides here; the file's own permissions are not asked.
    if (SystemError denied = mayChangeEntryOf(path))
        return denied;
    // Handles still open on the file go on with the copy of the node they hold.
    files.erase(path);
    return {};
}

// The names as they were when the listing began, so that the visitor may
// remove them as it goes, as a real directory allows. A directory that was
// removed lists nothing, not even "." and "..".
SystemError MemoryPlatform::list(Handle directory, DirectoryVisitor& visitor)
{
    if (SystemError error = enter(Call::list))
        return error;
    std::string path;
    if (SystemError error = directoryPath(directory, path))
        return error;
    const Node* node = find(path);
    if (!allowed(*node, 04))
        return posixError(EACCES);
    std::vector<std::string> names;
    if (!(path.empty() && directoryRemoved))
        names = {".", ".."};
    // For the current directory the prefix is empty, so the loop starts at the first entry and
    // every path matches.
    const std::string inside = path.empty() ? std::string() : path + "/";
    for (auto it = files.lower_bound(inside);
         it != files.end() && !directoryRemoved && it->first.compare(0, inside.size(), inside) == 0;
         ++it) {
        // Only direct entries count: in "club", "club/zyl.hi" gives "zyl.hi", while
        // "club/old/zyl.hi" gives "old/zyl.hi" and is dropped for its slash.
        std::string_view name = std::string_view(it->first).substr(inside.size());
        if (name.find('/') == std::string_view::npos)
            names.emplace_back(name);
    }
    if (listsOutOfOrder)
        std::reverse(names.begin(), names.end());
    for (const auto& name : names)
        visitor.visit(name);
    return {};
}

} // namespace zyl::testing
