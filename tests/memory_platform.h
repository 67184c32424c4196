// SPDX-License-Identifier: MIT
#pragma once

// An in-memory file system and console for running the program in-process.
// Any call can be made to fail on demand, and every call is counted, so a
// test can fail the N-th call of a kind and then check what was left.

#include "platform/platform.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zyl::testing {

enum class Call {
    open,
    create,
    inspect,
    read,
    write,
    syncFile,
    close,
    rename,
    remove,
    syncDirectory,
    listDirectory,
    lock,
    unlock,
    writeStream,
    removeOnInterrupt,
    inspectOpen,
    clearTerminal,
    openDirectory,
    identifyOpen,
    count
};

const char* callName(Call call);

// Each node made is a file of its own, as a file number tells on disk.
inline std::uint64_t nextFileNumber()
{
    static std::uint64_t last = 0;
    return ++last;
}

struct Node {
    std::string bytes;
    unsigned permissions = 0644;
    bool directory = false;
    // A symbolic link to a file that is not there: listed, but every
    // attempt to open or inspect it finds nothing.
    bool danglingLink = false;
    std::uint32_t owner = 0;
    // What the entry is when it is no regular file.
    enum class Kind : std::uint8_t { regular, pipe, device } kind = Kind::regular;
    // A link that another user planted where such links are not followed.
    bool plantedLink = false;
    // The system's own marks (hidden, system, ...), passed on as they are.
    std::uint32_t attributes = 0;
    std::uint64_t fileNumber = nextFileNumber();
    // Counts the writes into the file where it stands.
    std::uint64_t modified = 0;
};

class MemoryPlatform final : public Platform {
public:
    // Files of the current directory, by name.
    std::map<std::string, Node> files;
    std::string stdoutText;
    std::string stderrText;
    bool outputIsTerminal = false;
    bool errorIsTerminal = false;
    // Symbolic links that may be followed, by name, with the path each
    // leads to.
    std::map<std::string, std::string> links;
    // The current directory was removed: nothing in it is found.
    bool directoryRemoved = false;
    // As on POSIX unless a test says otherwise.
    bool strayC1Controls = true;
    // A terminal that does not take the clearing sequence, which the
    // platform clears itself; how often it did.
    bool clearsTerminalItself = false;
    int terminalClears = 0;
    // The line end of the program's own messages, and whether '/' starts
    // an option: as on POSIX unless a test says otherwise.
    std::string messageLineEnd = "\n";
    bool slashOptions = false;
    // Another program holds the named file open for this many more of the
    // calls that meet it (opening it, creating it, renaming from or onto
    // it): each answers busyForAMoment.
    std::map<std::string, int> busyFor;
    // The directory lists its names in reverse byte order, as a real one
    // lists them in an order of its own.
    bool listsOutOfOrder = false;
    // Reads hand out at most this many bytes, to cut lines across refills.
    std::size_t readChunk = 1u << 20;

    void put(const std::string& name, const std::string& bytes, unsigned permissions = 0644)
    {
        files[name] = Node{bytes, permissions, false};
    }
    void putDirectory(const std::string& name) { files[name] = Node{{}, 0755, true}; }
    void putDanglingLink(const std::string& name) { files[name] = Node{{}, 0777, false, true}; }
    void putKind(const std::string& name, Node::Kind kind, const std::string& bytes = {})
    {
        files[name] = Node{bytes, 0644};
        files[name].kind = kind;
    }
    void putPlantedLink(const std::string& name, const std::string& bytes)
    {
        files[name] = Node{bytes, 0644};
        files[name].plantedLink = true;
    }
    // A run's attendance file and table; a table of "<missing>", as
    // contents() says of a file that is not there, is not put.
    void putRun(const std::string& attendance, const std::string& table)
    {
        put("WIRKLICH.DA", attendance);
        if (table != "<missing>")
            put("zyl.hi", table);
    }
    bool has(const std::string& name) const { return files.count(name) != 0; }
    std::string contents(const std::string& name) const;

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
    // Just before the nth opening of the name for reading (from 1), the
    // file comes to hold these bytes: a file replaced while a run goes on.
    void replaceBeforeOpening(const std::string& name, int nth, const std::string& bytes)
    {
        replacements_.push_back(Replacement{name, nth, bytes, Replacement::Gone::no});
    }
    // Just before the nth opening of the name, another program writes the
    // bytes into the file where it stands, as a program that appends or
    // truncates does.
    void rewriteBeforeOpening(const std::string& name, int nth, const std::string& bytes)
    {
        replacements_.push_back(Replacement{name, nth, bytes, Replacement::Gone::rewritten});
    }
    // Just before the nth opening of the name, the file is gone, or with
    // dangling only a link to nothing is left of it.
    void goneBeforeOpening(const std::string& name, int nth, bool dangling = false)
    {
        replacements_.push_back(
            Replacement{name,
                        nth,
                        {},
                        dangling ? Replacement::Gone::dangling : Replacement::Gone::entirely});
    }
    int calls(Call call) const { return counts_[static_cast<int>(call)]; }
    int totalCalls() const;
    // When the first injected fault fired and when the last rename
    // succeeded, as positions in the sequence of all calls; 0 for never.
    int faultedAt() const { return faultedAt_; }
    int renamedAt() const { return renamedAt_; }
    // Whether an injected fault hit the close of a file being written.
    bool failedWriteClose() const { return failedWriteClose_; }
    // Whether an injected fault hit the removal of the lock file.
    bool failedLockRemoval() const { return failedLockRemoval_; }
    int openHandles() const { return static_cast<int>(handles_.size() + directories_.size()); }
    // Files created as temporaries that still exist.
    std::vector<std::string> leftoverTemporaries() const;

    // The files an interrupt would remove now, oldest first, and how often
    // that list changed while interrupts were not held off.
    const std::vector<std::string>& removalsOnInterrupt() const { return removals_; }
    // Called at the start of every call, to look at the state it meets.
    std::function<void(Call)> onCall;
    // What an interrupt would write on standard error now.
    std::string interruptNotice;
    int unheldRemovalChanges() const { return unheldRemovalChanges_; }

    SystemError openForReading(const char* name, Handle& handle) override;
    SystemError openForReadingOrPipe(const char* name, Handle& handle) override;
    SystemError createExclusive(const char* name, const FileFacts* model, Handle& handle) override;
    SystemError inspect(const char* name, FileFacts& facts) override;
    SystemError resolveLinks(const char* name, std::span<char> path) override;
    SystemError inspectOpen(Handle handle, const char* name, FileFacts& facts) override;
    SystemError identifyOpen(Handle handle, FileIdentity& identity) override;
    SystemError read(Handle handle, std::span<std::uint8_t> into, std::size_t& got) override;
    SystemError write(Handle handle, std::span<const std::uint8_t> bytes,
                      std::size_t& put) override;
    SystemError syncFile(Handle handle) override;
    SystemError close(Handle handle) override;
    SystemError rename(const char* from, const char* to) override;
    SystemError remove(const char* name) override;
    SystemError openDirectory(const char* fileName, Handle& handle) override;
    SystemError syncDirectory(Handle handle) override;
    SystemError closeDirectory(Handle handle) override;
    SystemError removeRegularFile(const char* name) override;
    SystemError listDirectory(DirectoryVisitor& visitor) override;
    bool currentDirectoryRemoved() override;
    SystemError removeOnInterrupt(const char* name) override;
    void forgetOnInterrupt(const char* name) override;
    void noticeOnInterrupt(std::string_view text) override { interruptNotice = text; }
    void writeOnInterrupt(const HeldOutput* output) override { interruptOutput_ = output; }
    // What an interrupt would hand to standard output now.
    std::string heldAtInterrupt() const;
    void holdInterrupts() override { ++holdDepth_; }
    void releaseInterrupts() override { --holdDepth_; }
    SystemError waitForLock(const char* name, const FileFacts* model, unsigned waitMilliseconds,
                            Handle& handle) override;
    SystemError unlock(Handle handle) override;
    std::uint64_t monotonicMilliseconds() override { return clockMilliseconds; }
    void sleepMilliseconds(unsigned milliseconds) override { clockMilliseconds += milliseconds; }
    bool lockHeld() const { return lockHandle_ != 0; }
    // The lock file last locked.
    const std::string& lockFile() const { return lockName_; }
    SystemError writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                            std::size_t& put) override;
    SystemError writeHeldOutput(HeldOutput& output) override;
    bool isTerminal(Stream stream) override;
    bool strayC1BytesAreControls() override;
    SystemError clearTerminal(Stream stream, bool& cleared) override;
    std::string_view lineEnd() override;
    bool slashStartsOption() override;
    void preparePages(void*, std::size_t) override {}
    unsigned long processId() override { return 4242; }
    std::string_view describeError(SystemError error) override;

private:
    struct OpenFile {
        std::string name;
        std::size_t position = 0;
        bool writing = false;
        // The file as it was when opened, for inspectOpen.
        Node node;
    };
    struct Fault {
        Call call;
        int nth;
        int error;
        bool persistent;
    };
    struct Replacement {
        std::string name;
        int nth;
        std::string bytes;
        enum class Gone : std::uint8_t { no, entirely, dangling, rewritten } gone;
    };

    void rewrite(const std::string& name, const std::string& bytes);
    // Counts the call and answers the error it must fail with, if any.
    SystemError enter(Call call);
    SystemError open(const char* name, bool pipeAllowed, Handle& handle);
    // The facts of a file node, as inspect and inspectOpen give them.
    static void factsOf(const Node& node, FileFacts& facts);
    // The answer of a call that meets the name while another program
    // holds it, counting the meeting down.
    SystemError meetBusy(const std::string& name);

    int counts_[static_cast<int>(Call::count)] = {};
    std::vector<Fault> faults_;
    std::vector<Replacement> replacements_;
    std::map<std::string, int> openings_;
    int sequence_ = 0;
    int faultedAt_ = 0;
    int renamedAt_ = 0;
    bool failedWriteClose_ = false;
    bool failedLockRemoval_ = false;
    std::string lockName_;
    std::vector<std::string> removals_;
    int holdDepth_ = 0;
    const HeldOutput* interruptOutput_ = nullptr;
    int unheldRemovalChanges_ = 0;
    int shortWriteNth_ = 0;
    std::size_t shortWriteBytes_ = 0;
    std::map<Handle, OpenFile> handles_;
    std::set<Handle> directories_;
    std::vector<std::string> temporaries_;
    Handle nextHandle_ = 3;
    Handle lockHandle_ = 0;
};

// The last size bytes of text, or all of it when it is shorter: where a
// run's output says how it ended.
inline std::string endOf(const std::string& text, std::size_t size)
{
    return text.size() < size ? text : text.substr(text.size() - size);
}

} // namespace zyl::testing
