// SPDX-License-Identifier: MIT
#pragma once

// The mechanism of the operating system, none of the rules. Calls on names
// work relative to a directory handle and never follow a link at the last
// name (Windows follows its own). Every call answers a SystemError in the
// program's own codes; a call cut short by a signal is repeated.

#include "platform/system_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zyl {

using Handle = int;
inline constexpr Handle noHandle = -1;
// The directory the process was started in, which needs no opening.
inline constexpr Handle currentDirectory = -2;

// The longest path or name, its NUL included.
inline constexpr std::size_t longestPath = 1024;

// Tries of a name that keeps changing under a call before that counts as done on purpose.
inline constexpr int changingNameTries = 8;

enum class Stream : std::uint8_t { output, error };

enum class FileKind : std::uint8_t { regular, directory, link, pipe, other };

struct FileFacts {
    FileKind kind = FileKind::regular;
    // The 0777 bits, never set-id or sticky.
    unsigned permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // Marks a replacement keeps (Windows: hidden, system); 0 elsewhere.
    std::uint32_t attributes = 0;
    // The device and the inode (Windows: the volume and the file id).
    std::uint64_t device = 0;
    std::uint64_t fileId = 0;
    // 0 once the last name is removed.
    std::uint32_t linkCount = 1;
    // The access ACL in the system's own bytes, 0 for none (or no ACLs on the
    // file system). fstat learns it of a regular file where the system has
    // ACLs; elsewhere it is unknown, and setPermissions leaves the file's own.
    // Room for 32 entries as Linux keeps them; more is too long to give.
    static constexpr std::uint16_t accessListUnknown = 0xFFFF;
    static constexpr std::uint16_t accessListTooLong = 0xFFFE;
    std::uint16_t accessListSize = accessListUnknown;
    std::array<std::uint8_t, 4 + 8 * 32> accessList{};

    [[nodiscard]] bool sameFile(const FileFacts& other) const
    {
        return device == other.device && fileId == other.fileId;
    }
};

// What setPermissions gives a file besides its permission bits and marks.
enum class Give : std::uint8_t { bits, group, ownerAndGroup };

enum class Access : std::uint8_t {
    // O_NONBLOCK: a pipe or a device cannot hold the run.
    readWithoutWaiting,
    readWaitingForWriter,
    // O_EXCL: nameTaken when the name exists.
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

struct Conventions {
    // Of the program's own messages (help, version, diagnostics); files and
    // console texts always end lines in CR LF.
    std::string_view lineEnd = "\n";
    bool slashStartsOption = false;
    // A byte 0x80-0x9F outside a UTF-8 character is a control to a terminal
    // here (0x9B is CSI), not a letter.
    bool strayC1BytesAreControls = true;
    // A file is converted in PowerShell here: unix2dos is not to be had.
    bool convertsInPowerShell = false;
};

struct ProcessFacts {
    unsigned long id = 0;
    // The effective user; superuser may give files away.
    std::uint32_t user = 0;
    bool outputIsTerminal = false;
    bool errorIsTerminal = false;
};

enum class Wait : std::uint8_t {
    forRoom,
    // Only what the stream takes at once: put is 0 when it has no room.
    never,
};

class Platform {
public:
    virtual ~Platform() = default;

    // Calls on names. The name "." stands for the directory itself.

    // Links followed. One that may be searched but not read opens for the
    // calls on names alone: listing, syncing or opening its "." answers
    // accessDenied.
    virtual SystemError openDirectory(Handle at, const char* path, Handle& directory) = 0;
    virtual SystemError lstat(Handle at, const char* name, FileFacts& facts) = 0;
    // The NUL-terminated target and the facts of that same link, so that a
    // link swapped meanwhile cannot pass its target off under another's owner.
    virtual SystemError readLink(Handle at, const char* name, FileFacts& link,
                                 std::span<char> target) = 0;
    // Opens a file; a link at the name is not followed (nameIsLink). A new
    // file gets the permission bits as the umask leaves them, or as a
    // directory's default ACL does in its place.
    virtual SystemError open(Handle at, const char* name, Access access, unsigned permissions,
                             Handle& handle) = 0;
    // The error a write to the file would meet (read-only file or file
    // system), if any.
    virtual SystemError mayWrite(Handle at, const char* name) = 0;
    virtual SystemError rename(Handle at, const char* from, const char* to,
                               ExistingName existing) = 0;
    virtual SystemError remove(Handle at, const char* name) = 0;
    virtual SystemError list(Handle directory, DirectoryVisitor& visitor) = 0;
    // Makes the lock file (madeNew, bits as the umask leaves them) or opens
    // the one there (existing), and takes its exclusive lock, waiting at most
    // the time given: lockHeld when it ran out. Closing the handle lets go.
    virtual SystemError lock(Handle at, const char* name, LockFile file, unsigned permissions,
                             unsigned waitMilliseconds, Handle& handle) = 0;

    // Calls on an open file or directory.

    virtual SystemError fstat(Handle handle, FileFacts& facts) = 0;
    // Gives the file the model's permission bits, marks and access ACL (a
    // directory's default one that the file took when it was made goes when
    // the model has none), and as asked its group, or its owner and group.
    // One that cannot be given fails the call.
    virtual SystemError setPermissions(Handle handle, const FileFacts& model, Give give) = 0;
    virtual SystemError read(Handle handle, std::span<std::uint8_t> into, std::size_t& got) = 0;
    virtual SystemError write(Handle handle, std::span<const std::uint8_t> bytes,
                              std::size_t& put) = 0;
    // fsync of a file's bytes or a directory's entries.
    virtual SystemError sync(Handle handle) = 0;
    virtual SystemError close(Handle handle) = 0;

    // The console and the process.

    // One write, of as many bytes as the stream takes (put). With
    // Wait::never it is safe in an interrupt handler.
    virtual SystemError writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                    std::size_t& put, Wait wait) = 0;
    // Clears a terminal that does not take the clearing sequence by the
    // system's console calls, or leaves one that cannot be cleared as it is
    // (cleared true); where the sequence works, the caller writes it.
    virtual SystemError clearTerminal(Stream stream, bool& cleared) = 0;
    virtual const Conventions& conventions() = 0;
    virtual ProcessFacts process() = 0;
    static constexpr std::uint32_t superuser = 0;
    virtual std::uint64_t monotonicMilliseconds() = 0;
    virtual void sleepMilliseconds(unsigned milliseconds) = 0;
    // The system's own words for a failed call.
    virtual std::string_view describeError(SystemError error) = 0;

    // Once given, an interrupt calls carryOut, which uses only remove and
    // writeStream(..., Wait::never), and ends the process with 255 within a
    // second. Between deferInterrupts and allowInterrupts no interrupt acts;
    // nothing that may wait on another process comes between.
    virtual void followOnInterrupt(void (*carryOut)()) = 0;
    virtual void deferInterrupts() = 0;
    virtual void allowInterrupts() = 0;
};

// Made on the first call; each system's files define it.
Platform& systemPlatform();

} // namespace zyl
