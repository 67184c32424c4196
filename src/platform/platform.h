// SPDX-License-Identifier: MIT
#pragma once

// The one narrow interface between the program and the operating system:
// the mechanism, and none of the rules. Calls on names work relative to a
// directory handle and never follow a link at the last name (where the
// system reports links: Windows follows its own, as the table is replaced
// as any file there); calls on an open file work on its handle. Every call
// answers a SystemError, already in the program's own codes, and hands
// results back through out-parameters. A call that a signal interrupts is
// repeated by the platform itself.

#include "platform/system_error.h"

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

// Tries of a name that keeps changing under a call before that counts as done on purpose.
inline constexpr int changingNameTries = 8;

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
    // Which file it is: the device and the inode (on Windows the volume
    // and the file id).
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;
    // 0 once the last name is removed.
    std::uint32_t linkCount = 1;

    [[nodiscard]] bool sameFile(const FileFacts& other) const
    {
        return device == other.device && fileId == other.fileId;
    }
};

// What setPermissions gives a file besides its permission bits and marks.
enum class Give : std::uint8_t { bits, group, ownerAndGroup };

// How an existing file is opened.
enum class Access : std::uint8_t {
    // O_NONBLOCK: a pipe or a device cannot hold the run.
    readWithoutWaiting,
    readWaitingForWriter,
    // A new file for writing, that must not exist yet (nameTaken).
    createNew,
};

// What becomes of a file that is already under the name a rename gives.
enum class ExistingName : std::uint8_t {
    replaced,
    // Kept, and the rename refused (nameTaken).
    kept,
};

// Which lock file the lock call locks.
enum class LockFile : std::uint8_t {
    // One it makes, with the permission bits as the umask leaves them; the
    // name must not exist yet (nameTaken).
    madeNew,
    // The one that is there: not found when there is none.
    existing,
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

// What the process is and has: constant for a run, but asked each time.
struct ProcessFacts {
    unsigned long id = 0;
    // The user the process acts as; superuser is the one who may give files away.
    std::uint32_t user = 0;
    bool outputIsTerminal = false;
    bool errorIsTerminal = false;
};

enum class Wait : std::uint8_t {
    // A stream that cannot take more for now is waited for (the normal write).
    forRoom,
    // Takes what the stream takes at once and never waits: put is 0 when it has no room.
    never,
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
    virtual SystemError lstat(Handle at, const char* name, FileFacts& facts) = 0;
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
    virtual SystemError rename(Handle at, const char* from, const char* to,
                               ExistingName existing) = 0;
    virtual SystemError remove(Handle at, const char* name) = 0;
    virtual SystemError list(Handle directory, DirectoryVisitor& visitor) = 0;
    // Opens the named lock file, or makes it, and takes its exclusive lock,
    // waiting at most the time given for another process to let go:
    // lockHeld when the time ran out, lockRefused when the file is there
    // but may not be opened, lockFileLeft when the file was opened or made
    // but the lock failed. The lock goes when the handle is closed.
    virtual SystemError lock(Handle at, const char* name, LockFile file, unsigned permissions,
                             unsigned waitMilliseconds, Handle& handle) = 0;

    // Calls on an open file or directory.

    virtual SystemError fstat(Handle handle, FileFacts& facts) = 0;
    // Gives the file the model's permission bits and marks, and as asked
    // its group, or its owner and group.
    virtual SystemError setPermissions(Handle handle, const FileFacts& model, Give give) = 0;
    virtual SystemError read(Handle handle, std::span<std::uint8_t> into, std::size_t& got) = 0;
    virtual SystemError write(Handle handle, std::span<const std::uint8_t> bytes,
                              std::size_t& put) = 0;
    // Makes a file's bytes, or a directory's entries, durable.
    virtual SystemError sync(Handle handle) = 0;
    virtual SystemError close(Handle handle) = 0;

    // The console and the process.

    // One write of the bytes, or of as many of them as the stream takes
    // (put). With Wait::never it is safe in an interrupt handler.
    virtual SystemError writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                    std::size_t& put, Wait wait) = 0;
    // Clears a terminal that does not take the clearing sequence through
    // the system's own console calls, or leaves one that cannot be cleared
    // at all as it is (cleared is then true); where the sequence works,
    // cleared is false and the caller writes it.
    virtual SystemError clearTerminal(Stream stream, bool& cleared) = 0;
    virtual const Conventions& conventions() = 0;
    virtual ProcessFacts process() = 0;
    static constexpr std::uint32_t superuser = 0;
    virtual std::uint64_t monotonicMilliseconds() = 0;
    virtual void sleepMilliseconds(unsigned milliseconds) = 0;
    // The system's own words for a failed call.
    virtual std::string_view describeError(SystemError error) = 0;

    // From now on an interrupt that ends the process calls carryOut, which
    // uses only remove and writeStream(..., Wait::never), and then ends the
    // process with the status of an interrupt (255) within a second.
    // Between deferInterrupts and allowInterrupts no interrupt acts; nothing
    // that may wait on another process comes between.
    virtual void followOnInterrupt(void (*carryOut)()) = 0;
    virtual void deferInterrupts() = 0;
    virtual void allowInterrupts() = 0;
};

// The platform of the system this program was built for, made on the first
// call; each platform's files define it.
Platform& systemPlatform();

} // namespace zyl
