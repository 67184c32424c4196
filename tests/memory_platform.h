// SPDX-License-Identifier: MIT
#pragma once

// An in-memory system for running the program in-process: a tree of files
// under the current directory, two console streams, a clock, a lock. It
// models what the system does, none of the program's rules. Any call can be
// made to fail on demand, and every call is counted, so a test can fail the
// N-th call of a kind and then check what was left.

#include "memory_platform_node.h"
#include "platform/platform.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zyl::testing {

class MemoryPlatform final : public Platform {
public:
    // Every node under the current directory by its path from there
    // ("zyl.hi", "club", "club/zyl.hi"); the current directory itself is
    // here, the path "".
    std::map<std::string, Node> files;
    Node here{.kind = Node::Kind::directory, .permissions = 0755};
    // The current directory was removed: it has no names left, and nothing
    // in it is found.
    bool directoryRemoved = false;
    std::uint32_t processUser = memberUser;
    std::uint32_t processGroup = memberUser;
    // The groups the process's user is a member of besides its own.
    std::set<std::uint32_t> otherGroups;
    unsigned umask = 022;
    std::string stdoutText;
    std::string stderrText;
    // How many more bytes standard output takes at once, without waiting
    // (Wait::never): none for a reader that has stopped reading. A write
    // that waits for room always gets through.
    std::size_t outputRoom = ~std::size_t{0};
    bool outputIsTerminal = false;
    bool errorIsTerminal = false;
    // As on POSIX unless a test says otherwise.
    bool strayC1Controls = true;
    // A terminal that does not take the clearing sequence, which the
    // platform clears itself; how often it did.
    bool clearsTerminalItself = false;
    int terminalClears = 0;
    // The line end of the program's own messages, whether '/' starts an
    // option and a file is converted in PowerShell: as on POSIX unless a
    // test says otherwise.
    std::string messageLineEnd = "\n";
    bool slashOptions = false;
    bool convertsInPowerShell = false;
    // Another program holds the file of this path open for this many more
    // of the calls that meet it (opening it, creating it, renaming from or
    // onto it): each answers busyForAMoment.
    std::map<std::string, int> busyFor;
    // The directory lists its names in reverse byte order, as a real one
    // lists them in an order of its own.
    bool listsOutOfOrder = false;
    // Reads hand out at most this many bytes, to cut lines across refills.
    std::size_t readChunk = 1u << 20;
    // Changing a file's access ACL fails with this error number, as on a
    // file system that has no room left for it; 0 for never.
    int accessListRefusal = 0;

    // A file of the process's user; the directories on its path are made
    // as needed.
    void put(const std::string& path, const std::string& bytes, unsigned permissions = 0644);
    void putDirectory(const std::string& path);
    void putKind(const std::string& path, Node::Kind kind, const std::string& bytes = {});
    void putLink(const std::string& path, const std::string& target)
    {
        putLink(path, target, processUser);
    }
    void putLink(const std::string& path, const std::string& target, std::uint32_t owner);
    // A link that leads to nothing.
    void putDanglingLink(const std::string& path) { putLink(path, "nowhere/" + path); }
    // A link that another user made in a directory the group may write,
    // leading to a file of this user's elsewhere that holds the bytes.
    void putPlantedLink(const std::string& path, const std::string& bytes);
    // A run's attendance file and table; a table of "<missing>", as
    // contents() says of a file that is not there, is not put.
    void putRun(const std::string& attendance, const std::string& table)
    {
        put("WIRKLICH.DA", attendance);
        if (table != "<missing>")
            put("zyl.hi", table);
    }
    [[nodiscard]] bool has(const std::string& path) const { return files.count(path) != 0; }
    // What reading the file shows, links followed; "<missing>" for none.
    [[nodiscard]] std::string contents(const std::string& path) const;

    // Another process holds the run lock until the clock shows this time
    // (lockedForEver: for ever); a run that waits for it then wakes at once.
    // Until lockRefusedUntil, the lock file is there but may not be opened.
    // The clock moves on only by sleeping and waiting.
    static constexpr std::uint64_t lockedForEver = ~std::uint64_t{0};
    std::uint64_t lockBusyUntil = 0;
    std::uint64_t lockRefusedUntil = 0;
    std::uint64_t clockMilliseconds = 0;
    // The nth call of the kind (from 1) fails with the error, a POSIX error
    // number, mapped as the POSIX platform maps it; with persistent, every
    // later one of that kind fails too.
    void failCall(Call call, int nth, int error, bool persistent = false);
    // The nth write to a file takes only the first bytes of what it is given.
    void shortenWrite(int nth, std::size_t accepted);
    // What another program does just before the nth opening of the path
    // for reading (from 1), and so before the looks at it on the way there.
    // Here: the file is replaced by a new one of the kind holding these
    // bytes.
    void replaceBeforeOpening(const std::string& path, int nth, const std::string& bytes,
                              Node::Kind kind = Node::Kind::regular)
    {
        replacements_.push_back(Replacement{path, nth, bytes, Replacement::Gone::no, kind});
    }
    // The bytes are written into the file where it stands, as a program
    // that appends or truncates does.
    void rewriteBeforeOpening(const std::string& path, int nth, const std::string& bytes)
    {
        replacements_.push_back(Replacement{path, nth, bytes, Replacement::Gone::rewritten});
    }
    // The file is gone, or with dangling only a link to nothing is left of
    // it.
    void goneBeforeOpening(const std::string& path, int nth, bool dangling = false)
    {
        replacements_.push_back(
            Replacement{path,
                        nth,
                        {},
                        dangling ? Replacement::Gone::dangling : Replacement::Gone::entirely});
    }
    [[nodiscard]] int calls(Call call) const { return counts_[static_cast<int>(call)]; }
    [[nodiscard]] int totalCalls() const;
    // When the first injected fault fired and when the last rename
    // succeeded, as positions in the sequence of all calls; 0 for never.
    [[nodiscard]] int faultedAt() const { return faultedAt_; }
    [[nodiscard]] int renamedAt() const { return renamedAt_; }
    // Whether an injected fault hit the close of a file being written.
    [[nodiscard]] bool failedWriteClose() const { return failedWriteClose_; }
    // Whether an injected fault hit the removal of the lock file, or a call
    // on the handle of the lock taken (its facts, given or asked, its close).
    [[nodiscard]] bool failedLockRemoval() const { return failedLockRemoval_; }
    [[nodiscard]] bool failedOnLockHandle() const { return failedOnLockHandle_; }
    [[nodiscard]] int openHandles() const { return static_cast<int>(handles_.size()); }
    // Files created as new ones that still exist.
    [[nodiscard]] std::vector<std::string> leftoverTemporaries() const;
    [[nodiscard]] bool lockHeld() const { return lockHandle_ != noHandle; }
    // The path of the lock file last locked.
    [[nodiscard]] const std::string& lockFile() const { return lockPath_; }

    // Called at the start of every call, to look at the state it meets.
    std::function<void(Call)> onCall;
    // A signal that ends the run, now or, while interrupts are deferred, at
    // the outermost allowInterrupts: what the platform was given to carry
    // out is carried out, once, and the state the process would end in is
    // kept in ending. The run itself goes on; the test looks at ending.
    void interrupt();
    struct Ending {
        std::map<std::string, Node> files{};
        // What standard output had before, and what the plan offered it.
        std::string outputBefore{};
        std::string offered{};
        std::string stdoutText{};
        std::string stderrText{};
    };
    std::optional<Ending> ending;
    // What the interrupt plan followed now would do: the paths it removes,
    // oldest first; what it offers standard output; its notice.
    [[nodiscard]] std::vector<std::string> removalsOnInterrupt() const;
    [[nodiscard]] std::string heldAtInterrupt() const;
    [[nodiscard]] std::string interruptNotice() const;
    // How often the plan's removals were seen changed while interrupts
    // were not deferred.
    [[nodiscard]] int unheldRemovalChanges() const;

    SystemError openDirectory(Handle at, const char* path, Handle& directory) override;
    SystemError lstat(Handle at, const char* name, FileFacts& facts) override;
    SystemError readLink(Handle at, const char* name, FileFacts& link,
                         std::span<char> target) override;
    SystemError open(Handle at, const char* name, Access access, unsigned permissions,
                     Handle& handle) override;
    SystemError mayWrite(Handle at, const char* name) override;
    SystemError rename(Handle at, const char* from, const char* to, ExistingName existing) override;
    SystemError remove(Handle at, const char* name) override;
    SystemError list(Handle directory, DirectoryVisitor& visitor) override;
    SystemError lock(Handle at, const char* name, LockFile file, unsigned permissions,
                     unsigned waitMilliseconds, Handle& handle) override;
    SystemError fstat(Handle handle, FileFacts& facts) override;
    SystemError setPermissions(Handle handle, const FileFacts& model, Give give) override;
    SystemError read(Handle handle, std::span<std::uint8_t> into, std::size_t& got) override;
    SystemError write(Handle handle, std::span<const std::uint8_t> bytes,
                      std::size_t& put) override;
    SystemError sync(Handle handle) override;
    SystemError close(Handle handle) override;
    SystemError writeStream(Stream stream, std::span<const std::uint8_t> bytes, std::size_t& put,
                            Wait wait) override;
    SystemError clearTerminal(Stream stream, bool& cleared) override;
    const Conventions& conventions() override;
    ProcessFacts process() override
    {
        return {4242, processUser, outputIsTerminal, errorIsTerminal};
    }
    std::uint64_t monotonicMilliseconds() override { return clockMilliseconds; }
    void sleepMilliseconds(unsigned milliseconds) override { clockMilliseconds += milliseconds; }
    std::string_view describeError(SystemError error) override;
    void followOnInterrupt(void (*carryOut)()) override;
    void deferInterrupts() override;
    void allowInterrupts() override;

private:
    // A file or directory open under a handle: where it was last found and
    // the node as it was then, which it still is once no name leads to it.
    struct OpenFile {
        std::string path;
        Node node;
        bool directory = false;
        bool writing = false;
        bool gone = false;
        std::size_t position = 0;
    };
    struct Fault {
        Call call;
        int nth;
        int error;
        bool persistent;
    };
    struct Replacement {
        std::string path;
        int nth;
        std::string bytes;
        enum class Gone : std::uint8_t { no, entirely, dangling, rewritten } gone;
        Node::Kind kind = Node::Kind::regular;
        bool done = false;
    };
    using Removals = std::vector<std::pair<Handle, std::string>>;

    static std::string joined(const std::string& directory, std::string_view name);
    static std::string parentOf(const std::string& path);
    // Counts the call and answers the error it must fail with, if any.
    SystemError enter(Call call);
    // The answer of a call that meets the path while another program
    // holds it, counting the meeting down.
    SystemError meetBusy(const std::string& path);
    void approach(const std::string& path, bool opening);
    // The node of the path, "" for here; nullptr for none.
    Node* find(const std::string& path);
    [[nodiscard]] const Node* find(const std::string& path) const;
    // The path of the directory a handle stands for.
    SystemError directoryPath(Handle at, std::string& path);
    // The path a name leads to from the directory: the links on the way
    // followed, the last one only with followLast.
    SystemError resolve(Handle at, std::string_view name, bool followLast, std::string& path);
    SystemError entryAt(Call call, Handle at, const char* name, const Node*& node);
    SystemError resolveFrom(std::string directory, std::string_view name, bool followLast,
                            std::string& path) const;
    // Whether this process may read (4), write (2) or search (1) the node.
    [[nodiscard]] bool allowed(const Node& node, unsigned access) const;
    // The directory that would hold a new entry at the path, if it may.
    SystemError mayChangeEntryOf(const std::string& path);
    OpenFile* openFile(Handle handle);
    // The node open under the handle where it stands now, found again if it
    // was renamed; nullptr once it is gone, when open.node stands for it.
    Node* live(OpenFile& open);
    Handle newHandle(OpenFile open);
    // A file this process makes at the path: the bits as the umask leaves
    // them, or its directory's default ACL in the umask's place.
    Node newFile(const std::string& path, unsigned permissions) const;
    void factsOf(const Node& node, bool gone, FileFacts& facts) const;
    // Compares the plan's removals with the last look at them.
    void observePlan(bool deferred);
    [[nodiscard]] Removals planRemovals() const;

    int counts_[static_cast<int>(Call::count)] = {};
    std::vector<Fault> faults_;
    std::vector<Replacement> replacements_;
    std::map<std::string, int> openings_;
    int sequence_ = 0;
    int faultedAt_ = 0;
    int renamedAt_ = 0;
    bool failedWriteClose_ = false;
    bool failedLockRemoval_ = false;
    bool failedOnLockHandle_ = false;
    int shortWriteNth_ = 0;
    std::size_t shortWriteBytes_ = 0;
    std::map<Handle, OpenFile> handles_;
    Handle nextHandle_ = 3;
    std::vector<std::string> temporaries_;
    std::string lockPath_;
    Handle lockHandle_ = noHandle;
    void (*carryOut_)() = nullptr;
    bool interruptDeferred_ = false;
    Removals seenRemovals_;
    int deferDepth_ = 0;
    int unheldRemovalChanges_ = 0;
    Conventions conventions_;
};

// The last size bytes of text, or all of it when it is shorter: where a
// run's output says how it ended.
inline std::string endOf(const std::string& text, std::size_t size)
{
    return text.size() < size ? text : text.substr(text.size() - size);
}

} // namespace zyl::testing
