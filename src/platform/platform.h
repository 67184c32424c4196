// SPDX-License-Identifier: MIT
#pragma once

// The one narrow interface between the program and the operating system:
// the mechanism, and none of the rules. Calls on names work relative to a
// directory handle and never follow a link at the last name (where the
// system reports links: Windows follows its own, as the table is replaced
// as any file there); calls on an open file work on its handle. Every call answers a SystemError, already in
// the program's own codes, and hands results back through out-parameters. A
// call that a signal interrupts is repeated by the platform itself.

#include "platform/system_error.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zyl {

// An open file or directory; noHandle for none.
using Handle = int;
inline constexpr Handle noHandle = -1;
// The directory the process was started in, which needs no opening.
inline constexpr Handle currentDirectory = -2;

// The longest path or name the program works with, its NUL included.
inline constexpr std::size_t longestPath = 1024;

// How often a call is tried on a name that keeps changing under it.
inline constexpr int changingNameTries = 8;

// A count that an interrupt handler of this process may read at any
// moment: it is never torn, and each new value is stored after what it
// counts.
class SignalSafeCount {
public:
    operator std::size_t() const { return value_.load(std::memory_order_relaxed); }
    SignalSafeCount& operator=(std::size_t n)
    {
        std::atomic_signal_fence(std::memory_order_release);
        value_.store(n, std::memory_order_relaxed);
        return *this;
    }
    SignalSafeCount& operator+=(std::size_t n) { return *this = *this + n; }

private:
    static_assert(std::atomic<std::size_t>::is_always_lock_free);
    std::atomic<std::size_t> value_{0};
};

// Console output collected for standard output: the bytes from written to
// collected are not yet handed to the system.
struct ConsoleBytes {
    const std::uint8_t* bytes = nullptr;
    SignalSafeCount written;
    SignalSafeCount collected;
};

// What an interrupt that ends the process does, in this order: removes the
// files listed, newest first; hands standard output the console bytes not
// yet written; writes the notice on standard error; ends the process with
// the status of an interrupt. The two streams get what they take within
// one second in all, the rest is dropped: a reader that takes nothing, a
// full pipe or a stopped terminal cannot keep the run from ending. The
// plan is kept above the platform, whose handler only carries it out; an
// entry is complete before the count that shows it.
struct InterruptPlan {
    struct Removal {
        Handle directory = currentDirectory;
        char name[longestPath] = {};
    };
    static constexpr std::size_t removalSlots = 4;
    Removal removals[removalSlots];
    SignalSafeCount removalCount;
    const ConsoleBytes* console = nullptr;
    char notice[1024] = {};
    SignalSafeCount noticeLength;
};

enum class Stream : std::uint8_t { output, error };

enum class FileKind : std::uint8_t { regular, directory, link, pipe, other };

// What the system says of a file, or of a name without following it.
struct FileFacts {
    FileKind kind = FileKind::regular;
    // Read, write and search bits for owner, group and others; never the
    // set-id or sticky bits.
    unsigned permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // The system's own marks that a replacement keeps (on Windows: hidden,
    // system and the like); 0 where there are none.
    std::uint32_t attributes = 0;
    // Which file it is: the device and file number (on Windows the volume
    // and the file id).
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    // The times of the last write and of the last change of the entry, in
    // the system's own units.
    std::uint64_t modified = 0;
    std::uint64_t changed = 0;
    // How many names the file has; 0 once the last one is removed.
    std::uint32_t names = 1;

    [[nodiscard]] bool sameFile(const FileFacts& other) const
    {
        return device == other.device && file == other.file;
    }
};

// What giveFacts gives a file besides its permission bits and marks.
enum class Give : std::uint8_t { bits, group, ownerAndGroup };

// How an existing file is opened.
enum class Access : std::uint8_t {
    // For reading, without waiting: a pipe or a device cannot hold the run.
    read,
    // For reading, waiting for the writer of a pipe.
    readWaiting,
    // A new file for writing, that must not exist yet (nameTaken).
    createNew,
};

class DirectoryVisitor {
public:
    virtual void visit(std::string_view name) = 0;

protected:
    ~DirectoryVisitor() = default;
};

// How the messages and the options of a program look on this system.
struct Conventions {
    // The line end of the program's own messages (the help, the version,
    // the diagnostics); the files and the console texts always end theirs
    // in CR LF.
    std::string_view lineEnd = "\n";
    // An argument that starts with '/' is an option here, not a path.
    bool slashStartsOption = false;
    // A terminal here takes a byte 0x80-0x9F outside a UTF-8 character as
    // a control (0x9B starts a sequence, as ESC [ does), not as a letter.
    bool strayC1BytesAreControls = true;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Calls on names. The name "." stands for the directory itself.

    // Opens the directory the path leads to, relative to at, links
    // followed. One that may be searched but not read opens for the calls
    // on names alone: listing it, syncing it or opening its "." answers
    // accessDenied.
    virtual SystemError openDirectory(Handle at, const char* path, Handle& directory) = 0;
    virtual SystemError look(Handle at, const char* name, FileFacts& facts) = 0;
    // The target of the link and the facts of that same link, both from
    // one look at it, so that a link swapped meanwhile cannot pass another's
    // target off under this one's owner. NUL-terminated.
    virtual SystemError readLink(Handle at, const char* name, FileFacts& link,
                                 std::span<char> target) = 0;
    // Opens a file; a link at the name is not followed (nameIsLink). A new
    // file gets the permission bits as the umask leaves them.
    virtual SystemError open(Handle at, const char* name, Access access, unsigned permissions,
                             Handle& handle) = 0;
    // Whether this process may write the named file: the error a write
    // would meet (a read-only file, a read-only file system), if any.
    virtual SystemError mayWrite(Handle at, const char* name) = 0;
    virtual SystemError rename(Handle at, const char* from, const char* to) = 0;
    virtual SystemError remove(Handle at, const char* name) = 0;
    virtual SystemError list(Handle directory, DirectoryVisitor& visitor) = 0;
    // Opens the named lock file, or makes it (made) with the permission
    // bits as the umask leaves them, and takes its exclusive lock, waiting
    // at most the time given for another process to let go: lockHeld when
    // the time ran out, lockRefused when the file is there but may not be
    // opened, lockFileLeft when the file was opened but the lock failed.
    // The lock goes when the handle is closed.
    virtual SystemError lock(Handle at, const char* name, unsigned permissions,
                             unsigned waitMilliseconds, Handle& handle, bool& made) = 0;

    // Calls on an open file or directory.

    virtual SystemError facts(Handle handle, FileFacts& facts) = 0;
    // Gives the file the model's permission bits and marks, and as asked
    // its group, or its owner and group.
    virtual SystemError giveFacts(Handle handle, const FileFacts& model, Give give) = 0;
    virtual SystemError read(Handle handle, std::span<std::uint8_t> into, std::size_t& got) = 0;
    virtual SystemError write(Handle handle, std::span<const std::uint8_t> bytes,
                              std::size_t& put) = 0;
    // Makes a file's bytes, or a directory's entries, durable.
    virtual SystemError sync(Handle handle) = 0;
    virtual SystemError close(Handle handle) = 0;

    // The console and the process.

    // A stream that cannot take more for now (a full non-blocking pipe) is
    // waited for, with interrupts let through.
    virtual SystemError writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                    std::size_t& put) = 0;
    // Writes the console bytes from written on to standard output, moving
    // written on with each write the system takes, so that an interrupt
    // hands over every byte exactly once. No write waits with interrupts
    // deferred: a stream that cannot take more for now is waited for with
    // interrupts let through.
    virtual SystemError writeConsole(ConsoleBytes& console) = 0;
    virtual bool isTerminal(Stream stream) = 0;
    // Clears a terminal that does not take the clearing sequence through
    // the system's own console calls, or leaves one that cannot be cleared
    // at all as it is (cleared is then true); where the sequence works,
    // cleared is false and the caller writes it.
    virtual SystemError clearTerminal(Stream stream, bool& cleared) = 0;
    virtual const Conventions& conventions() = 0;
    virtual std::uint64_t monotonicMilliseconds() = 0;
    virtual void sleepMilliseconds(unsigned milliseconds) = 0;
    virtual unsigned long processId() = 0;
    // The user the process acts as; superuser is the one who may give
    // files away.
    virtual std::uint32_t user() = 0;
    static constexpr std::uint32_t superuser = 0;
    // The system's own words for a failed call.
    virtual std::string_view describeError(SystemError error) = 0;

    // From now on an interrupt that ends the process carries out the plan
    // (InterruptPlan says how). Between deferInterrupts and allowInterrupts
    // no interrupt acts, so that a file and its entry in the plan change
    // together; nothing that may wait on another process comes between.
    virtual void followOnInterrupt(const InterruptPlan& plan) = 0;
    virtual void deferInterrupts() = 0;
    virtual void allowInterrupts() = 0;
};

// The platform of the system this program was built for, made on the first
// call; each platform's files define it.
Platform& systemPlatform();

} // namespace zyl
