// SPDX-License-Identifier: MIT
// The in-memory platform's bookkeeping: the files a test puts, and the
// calls counted and failed.
#include "memory_platform.h"

#include "platform/posix_errors.h"

#include <array>
#include <cerrno>

namespace zyl::testing {

// Keeps the files of a test in a map from path to Node and carries out the trouble the test has
// prepared. The put methods build the files, while failCall and shortenWrite note which call is to
// go wrong. During a run enter counts the calls and hands out the noted failures, meetBusy uses up
// a path's busy answers, and approach changes a file just before a chosen opening. Calls and
// openings are numbered from 1.
const char* callName(Call call)
{
    // One name a call, in the order of Call.
    // clang-format off
    static constexpr std::array<const char*, static_cast<std::size_t>(Call::count)> names{
        "open directory", "look", "read link", "open", "create", "may write", "rename",
        "remove", "list", "lock", "facts", "give facts", "read", "write", "sync", "close",
        "console write", "console clear"};
    // clang-format on
    return names[static_cast<std::size_t>(call)];
}

void MemoryPlatform::put(const std::string& path, const std::string& bytes, unsigned permissions)
{
    // Goes through putDirectory back into put, so missing directories are made all the way up,
    // until a parent exists or the path has none.
    if (std::string parent = parentOf(path); !parent.empty() && !has(parent))
        putDirectory(parent);
    files[path] = Node{.bytes = bytes,
                       .permissions = permissions,
                       .owner = processUser,
                       .group = processGroup};
}

void MemoryPlatform::putDirectory(const std::string& path)
{
    // The kind is set after put, because put assigns a whole new Node and would undo it.
    put(path, {}, 0755);
    files[path].kind = Node::Kind::directory;
}

void MemoryPlatform::putKind(const std::string& path, Node::Kind kind, const std::string& bytes)
{
    put(path, bytes);
    files[path].kind = kind;
}

void MemoryPlatform::putLink(const std::string& path, const std::string& target,
                             std::uint32_t owner)
{
    put(path, {}, 0777);
    Node& link = files[path];
    link.kind = Node::Kind::link;
    link.target = target;
    link.owner = owner;
}

void MemoryPlatform::putPlantedLink(const std::string& path, const std::string& bytes)
{
    const std::string target = "elsewhere/" + path;
    put(target, bytes, 0600);
    putLink(path, target, otherUser);
    Node* directory = find(parentOf(path));
    // 020 is the group's write permission: members of the directory's group may then make entries
    // in it, as the link's other owner would have to.
    directory->permissions |= 020;
}

// What reading the file shows, through any links on the way.
std::string MemoryPlatform::contents(const std::string& path) const
{
    std::string found;
    // A path that does not resolve and one that resolves to no file give the same marker, which
    // tests compare with directly.
    if (resolveFrom({}, path, true, found) || found.empty())
        return "<missing>";
    auto it = files.find(found);
    return it == files.end() ? std::string("<missing>") : it->second.bytes;
}

void MemoryPlatform::failCall(Call call, int nth, int error, bool persistent)
{
    // Faults add up. With nth 2 the second such call fails, and with persistent each later one
    // too.
    faults_.push_back(Fault{call, nth, error, persistent});
}

void MemoryPlatform::shortenWrite(int nth, std::size_t accepted)
{
    // There is room for one short write; a second request replaces the first.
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
    for (const auto& path : temporaries_) {
        if (has(path))
            left.push_back(path);
    }
    return left;
}

SystemError MemoryPlatform::enter(Call call)
{
    observePlan(deferDepth_ > 0);
    // The hook runs before the call is counted and before a fault is looked up, so a fault it adds
    // can still hit this very call.
    if (onCall)
        onCall(call);
    int n = ++counts_[static_cast<int>(call)];
    ++sequence_;
    for (const Fault& fault : faults_) {
        if (fault.call == call && (n == fault.nth || (fault.persistent && n > fault.nth))) {
            // Keeps the place of the first fault only; 0 means none so far, which works because
            // sequence_ is already at least 1 here.
            if (faultedAt_ == 0)
                faultedAt_ = sequence_;
            return posixError(fault.error);
        }
    }
    return {};
}

SystemError MemoryPlatform::meetBusy(const std::string& path)
{
    auto it = busyFor.find(path);
    if (it == busyFor.end() || it->second == 0)
        return {};
    // A path set to 2 is busy twice and free at the third meeting.
    --it->second;
    return {failure::sharingViolation, EBUSY, SystemError::Condition::busyForAMoment};
}

// What is due before the next opening of the path happens at the first
// call that meets the path on its way there, the look before the open as
// much as the open.
void MemoryPlatform::approach(const std::string& path, bool opening)
{
    // A look computes the number of the coming opening without storing it, so the look and the
    // open after it agree. For nth 2, a look after the first open already triggers the change, and
    // done keeps the open from repeating it.
    int next = openings_[path] + 1;
    if (opening)
        openings_[path] = next;
    for (Replacement& r : replacements_) {
        if (r.done || r.path != path || r.nth != next)
            continue;
        r.done = true;
        if (r.gone == Replacement::Gone::entirely) {
            files.erase(r.path);
        } else if (r.gone == Replacement::Gone::dangling) {
            putDanglingLink(r.path);
        } else if (r.gone == Replacement::Gone::rewritten) {
            // Changes the bytes alone and keeps the node's kind, owner and permissions, where
            // putKind below makes a new node.
            files[r.path].bytes = r.bytes;
        } else {
            putKind(r.path, r.kind, r.bytes);
        }
    }
}

} // namespace zyl::testing
