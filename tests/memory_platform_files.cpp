// SPDX-License-Identifier: MIT
// The in-memory platform's files: opening one, and the calls on an open
// file or directory.
#include "memory_platform.h"

#include "platform/posix_errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zyl::testing {

namespace {

// A device has no case of its own and falls through to other. The switch has no default, so a
// compiler that checks enum switches can point out a Node::Kind added later.
FileKind kindOf(Node::Kind kind)
{
    switch (kind) {
    case Node::Kind::regular:
        return FileKind::regular;
    case Node::Kind::directory:
        return FileKind::directory;
    case Node::Kind::link:
        return FileKind::link;
    case Node::Kind::pipe:
        return FileKind::pipe;
    case Node::Kind::device:
        break;
    }
    return FileKind::other;
}

} // namespace

// The parent must exist, as its node is used unchecked; open calls this only after
// mayChangeEntryOf has agreed. Asked for 0666 under umask 022, the file gets 0644; where the
// directory has a default ACL, it keeps 0666 and inherits that list.
Node MemoryPlatform::newFile(const std::string& path, unsigned permissions) const
{
    const std::string& inherited = find(parentOf(path))->defaultAccessList;
    return Node{.permissions = permissions & (inherited.empty() ? ~umask : 0777U) & 0777,
                .owner = processUser,
                .group = processGroup,
                .accessList = inherited};
}

// Fills in everything but the access ACL, which fstat adds for regular files.
void MemoryPlatform::factsOf(const Node& node, bool gone, FileFacts& facts) const
{
    facts = FileFacts{};
    facts.kind = kindOf(node.kind);
    facts.permissions = node.permissions & 0777;
    facts.owner = node.owner;
    facts.group = node.group;
    facts.attributes = node.attributes;
    facts.device = 1;
    facts.fileId = node.fileNumber;
    // The current directory is recognised by its address, so a caller must pass the node itself; a
    // copy of here would still count one link after the removal.
    facts.linkCount = gone || (&node == &here && directoryRemoved) ? 0 : 1;
}

// As the system opens without following a link at the name: a directory,
// a pipe or a device opens for reading too, and only a look at it tells.
SystemError MemoryPlatform::open(Handle at, const char* name, Access access, unsigned permissions,
                                 Handle& handle)
{
    handle = noHandle;
    bool creating = access == Access::createNew;
    if (SystemError error = enter(creating ? Call::create : Call::open))
        return error;
    std::string path;
    if (SystemError error = resolve(at, name, false, path))
        return error;
    if (SystemError error = meetBusy(path))
        return error;
    // This may replace or remove the file, so the node is looked up only afterwards; a pointer
    // taken earlier could be stale.
    if (!creating)
        approach(path, true);
    const Node* node = find(path);
    if (creating) {
        // The last link was not followed, so a link at the name, even one to nothing, also counts
        // as existing.
        if (node != nullptr)
            return posixError(EEXIST);
        if (SystemError error = mayChangeEntryOf(path))
            return error;
        // The requested bits are not checked against this handle: a file created with 0400 can
        // still be written through it.
        files[path] = newFile(path, permissions);
        temporaries_.push_back(path);
        handle = newHandle(OpenFile{.path = path, .node = files[path], .writing = true});
        return {};
    }
    if (node == nullptr)
        return posixError(ENOENT);
    // The condition, beside ELOOP, lets the caller tell a link at the name itself from other
    // failures on the path.
    if (node->kind == Node::Kind::link)
        return {failure::pathNotFound, ELOOP, SystemError::Condition::nameIsLink};
    if (!allowed(*node, 04))
        return posixError(EACCES);
    handle = newHandle(OpenFile{.path = path, .node = *node});
    return {};
}

SystemError MemoryPlatform::fstat(Handle handle, FileFacts& facts)
{
    if (SystemError error = enter(Call::facts)) {
        failedOnLockHandle_ = failedOnLockHandle_ || handle == lockHandle_;
        return error;
    }
    // The current directory is answered before the handle table is searched for an open file.
    if (handle == currentDirectory) {
        factsOf(here, false, facts);
        return {};
    }
    OpenFile* open = openFile(handle);
    if (open == nullptr)
        return posixError(EBADF);
    // Once no name leads to the file, the copy kept with the handle answers, with a link count of
    // 0.
    Node* node = live(*open);
    const Node& file = node != nullptr ? *node : open->node;
    factsOf(file, node == nullptr, facts);
    if (file.kind == Node::Kind::regular) {
        std::size_t size = file.accessList.size();
        // A list that does not fit is marked too long and none of it is copied; otherwise copy
        // returns the whole size, 0 for an empty list.
        facts.accessListSize = size > facts.accessList.size()
            ? FileFacts::accessListTooLong
            : static_cast<std::uint16_t>(
                  file.accessList.copy(reinterpret_cast<char*>(facts.accessList.data()), size));
    }
    return {};
}

// The owner first, then the access ACL where the model knows it, then the
// bits, each only where it differs, as only the superuser may give a file
// away and only the owner may change its ACL and bits.
SystemError MemoryPlatform::setPermissions(Handle handle, const FileFacts& model, Give give)
{
    // Each step changes the node at once, so a refusal further down leaves the earlier changes in
    // place, such as a new group with the old bits.
    if (SystemError error = enter(Call::setPermissions)) {
        failedOnLockHandle_ = failedOnLockHandle_ || handle == lockHandle_;
        return error;
    }
    OpenFile* open = openFile(handle);
    if (open == nullptr)
        return posixError(EBADF);
    Node* node = live(*open);
    Node& file = node != nullptr ? *node : open->node;
    bool owner = give == Give::ownerAndGroup && model.owner != file.owner;
    bool group = give != Give::bits && model.group != file.group;
    if (owner || group) {
        // An owner may give the file a group it is a member of.
        bool member = model.group == processGroup || otherGroups.count(model.group) != 0;
        // Changing the owner takes the superuser. The file's owner may change the group alone, and
        // only to one of its own groups.
        bool mayGive = processUser == superuser || (!owner && processUser == file.owner && member);
        if (!mayGive)
            return posixError(EPERM);
        if (owner)
            file.owner = model.owner;
        file.group = model.group;
    }
    if (std::uint16_t size = model.accessListSize; size != FileFacts::accessListUnknown) {
        if (size > model.accessList.size())
            return posixError(E2BIG);
        std::string list(model.accessList.begin(), model.accessList.begin() + size);
        // An equal list is no change: it needs no ownership and does not meet accessListRefusal.
        if (list != file.accessList) {
            if (processUser != superuser && processUser != file.owner)
                return posixError(EPERM);
            if (accessListRefusal != 0)
                return posixError(accessListRefusal);
            file.accessList = list;
        }
    }
    if ((file.permissions & 0777) != model.permissions || file.attributes != model.attributes) {
        if (processUser != superuser && processUser != file.owner)
            return posixError(EPERM);
        file.permissions = model.permissions;
        file.attributes = model.attributes;
    }
    // Keeps the handle's copy current, since it stands for the file once its last name is gone.
    open->node = file;
    return {};
}

SystemError MemoryPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
{
    got = 0;
    if (SystemError error = enter(Call::read))
        return error;
    OpenFile* open = openFile(handle);
    if (open == nullptr || open->writing)
        return posixError(EBADF);
    Node* node = live(*open);
    const Node& file = node != nullptr ? *node : open->node;
    if (open->directory || file.kind == Node::Kind::directory)
        return posixError(EISDIR);
    // The file may have been cut short since the last read. With position 10 and 4 bytes left in
    // the file, this gives 4 - 4 = 0, the end of the file, where a plain subtraction would wrap
    // round.
    std::size_t left = file.bytes.size() - std::min(file.bytes.size(), open->position);
    // With 10 bytes left, a buffer of 64 and a readChunk of 7, successive reads give 7, 3 and then
    // 0.
    got = std::min({left, into.size(), readChunk});
    std::memcpy(into.data(), file.bytes.data() + open->position, got);
    open->position += got;
    return {};
}

SystemError MemoryPlatform::write(Handle handle, std::span<const std::uint8_t> bytes,
                                  std::size_t& put)
{
    put = 0;
    if (SystemError error = enter(Call::write))
        return error;
    OpenFile* open = openFile(handle);
    if (open == nullptr || !open->writing)
        return posixError(EBADF);
    std::size_t taken = bytes.size();
    // enter has already counted this call, so the first write compares as 1, and the initial 0
    // matches none. The shortened write still succeeds; only put tells the caller that bytes
    // remain.
    if (calls(Call::write) == shortWriteNth_) {
        taken = std::min(taken, shortWriteBytes_);
        if (faultedAt_ == 0)
            faultedAt_ = sequence_;
    }
    Node* node = live(*open);
    Node& file = node != nullptr ? *node : open->node;
    // If the file was cut below the position, the gap is filled with zero bytes; replace would
    // throw for a position past the end.
    file.bytes.resize(std::max(file.bytes.size(), open->position));
    // Overwrites what is there and grows the file as needed: 4 bytes at position 3 of a 5-byte
    // file replace the last 2 and leave 7.
    file.bytes.replace(open->position, taken, reinterpret_cast<const char*>(bytes.data()), taken);
    open->position += taken;
    open->node = file;
    put = taken;
    return {};
}

// Writes reach the node at once, so nothing is left to flush; the call exists to be counted, to
// fail on demand and to check the handle.
SystemError MemoryPlatform::sync(Handle handle)
{
    if (SystemError error = enter(Call::sync))
        return error;
    return openFile(handle) != nullptr ? SystemError{} : posixError(EBADF);
}

SystemError MemoryPlatform::close(Handle handle)
{
    // The injected error is held back until the handle has been released; for an unknown handle,
    // EBADF is answered instead.
    SystemError error = enter(Call::close);
    OpenFile* open = openFile(handle);
    if (open == nullptr)
        return posixError(EBADF);
    // Must come before the erase below, which destroys the entry that open points to.
    if (error && open->writing)
        failedWriteClose_ = true;
    // As on the real system, the handle, and a lock with it, is let go of
    // even when closing fails.
    if (handle == lockHandle_) {
        failedOnLockHandle_ = failedOnLockHandle_ || error;
        lockHandle_ = noHandle;
    }
    handles_.erase(handle);
    return error;
}

} // namespace zyl::testing
