// SPDX-License-Identifier: MIT
// How a name leads to a node of the in-memory platform's tree, what this
// process may do there, and which node an open handle is.
#include "memory_platform.h"

#include "platform/posix_errors.h"

#include <cerrno>

namespace zyl::testing {

// Turns a handle and a name into a key of the map files, and judges access on the node found
// there. resolve gets the starting directory from directoryPath, and resolveFrom walks the name to
// a path that find can look up, the empty path standing for here itself. The last name may be
// missing, so the path can also serve for an entry still to be made. An open handle keeps a copy
// of its node, and live uses the file number in it to find the node again after a rename.
std::string MemoryPlatform::joined(const std::string& directory, std::string_view name)
{
    return directory.empty() ? std::string(name) : directory + "/" + std::string(name);
}

// The directory part of a path, "" for one directly under here.
std::string MemoryPlatform::parentOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

Node* MemoryPlatform::find(const std::string& path)
{
    // The search itself is in the const overload; casting the const away is sound because this
    // object is not const here.
    return const_cast<Node*>(static_cast<const MemoryPlatform*>(this)->find(path));
}

const Node* MemoryPlatform::find(const std::string& path) const
{
    // Tested before directoryRemoved, so here itself is still found after its removal while no
    // name below it is.
    if (path.empty())
        return &here;
    if (directoryRemoved)
        return nullptr;
    auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second;
}

SystemError MemoryPlatform::directoryPath(Handle at, std::string& path)
{
    if (at == currentDirectory) {
        path.clear();
        return {};
    }
    OpenFile* open = openFile(at);
    if (open == nullptr)
        return posixError(EBADF);
    if (!open->directory)
        return posixError(ENOTDIR);
    // live may rewrite open->path when the directory was renamed, so the path is copied only after
    // this call.
    if (live(*open) == nullptr)
        return posixError(ENOENT);
    path = open->path;
    return {};
}

// Name by name from the directory, as the system walks a path: "." stays,
// ".." goes up (here has no parent in the model), a link's text takes the
// place of the link, relative to the link's own directory.
SystemError MemoryPlatform::resolve(Handle at, std::string_view name, bool followLast,
                                    std::string& path)
{
    std::string directory;
    if (SystemError error = directoryPath(at, directory))
        return error;
    return resolveFrom(directory, name, followLast, path);
}

// Takes rest apart name by name while directory holds the path reached so far. With a link "d" to
// "a/b", the name "d/f" turns into rest "a/b/f" and ends as the path "a/b/f". path is set only on
// success.
SystemError MemoryPlatform::resolveFrom(std::string directory, std::string_view name,
                                        bool followLast, std::string& path) const
{
    if (name.empty())
        return posixError(ENOENT);
    std::string rest(name);
    for (int links = 0;;) {
        if (!rest.empty() && rest.front() == '/') {
            directory.clear();
            rest.erase(0, 1);
            continue;
        }
        std::size_t slash = rest.find('/');
        std::string part = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        bool last = slash == std::string::npos;
        if (part == "..") {
            if (directory.empty())
                return posixError(ENOENT);
            directory = parentOf(directory);
        } else if (!part.empty() && part != ".") {
            std::string next = joined(directory, part);
            const Node* node = find(next);
            if (node == nullptr && !last)
                return posixError(ENOENT);
            if (node != nullptr && node->kind == Node::Kind::link && (!last || followLast)) {
                // The count runs over the whole walk, so a followed link that leads to itself ends
                // in ELOOP at the 41st step.
                if (++links > 40)
                    return posixError(ELOOP);
                std::string through = node->target;
                if (!last)
                    through.append("/").append(rest);
                rest = std::move(through);
                continue;
            }
            if (node != nullptr && !last && node->kind != Node::Kind::directory)
                return posixError(ENOTDIR);
            directory = next;
        }
        if (last) {
            path = directory;
            return {};
        }
    }
}

bool MemoryPlatform::allowed(const Node& node, unsigned access) const
{
    if (processUser == superuser)
        return true;
    // Just one digit of the permissions counts, as on POSIX: with 0077 the owner is refused
    // although others are let in.
    unsigned bits = node.permissions & 07;
    if (node.owner == processUser)
        bits = (node.permissions >> 6) & 07;
    else if (node.group == processGroup)
        bits = (node.permissions >> 3) & 07;
    return (bits & access) == access;
}

SystemError MemoryPlatform::mayChangeEntryOf(const std::string& path)
{
    const Node* directory = find(parentOf(path));
    // find still gives here for the empty path after its removal, so that case needs its own test.
    if (directory == nullptr || (parentOf(path).empty() && directoryRemoved))
        return posixError(ENOENT);
    if (directory->kind != Node::Kind::directory)
        return posixError(ENOTDIR);
    // 03 is write and search on the directory; the entry's own bits play no part.
    return allowed(*directory, 03) ? SystemError{} : posixError(EACCES);
}

MemoryPlatform::OpenFile* MemoryPlatform::openFile(Handle handle)
{
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : &it->second;
}

Node* MemoryPlatform::live(OpenFile& open)
{
    // Nothing under a removed directory has a name left.
    open.gone = open.gone || (directoryRemoved && !open.path.empty());
    if (open.gone)
        return nullptr;
    Node* node = find(open.path);
    // A file opened as "t" and renamed to "u" is missed here, or another file now stands at "t";
    // the scan finds its number under "u" and corrects open.path.
    if (node == nullptr || node->fileNumber != open.node.fileNumber) {
        node = nullptr;
        for (auto& [path, candidate] : files) {
            if (candidate.fileNumber == open.node.fileNumber) {
                open.path = path;
                node = &candidate;
                break;
            }
        }
    }
    if (node == nullptr) {
        open.gone = true;
        return nullptr;
    }
    // Keeps the handle's copy current, so that it holds the last state seen once the file is gone.
    open.node = *node;
    return node;
}

Handle MemoryPlatform::newHandle(OpenFile open)
{
    Handle handle = nextHandle_++;
    handles_[handle] = std::move(open);
    return handle;
}

} // namespace zyl::testing
