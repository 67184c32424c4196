// SPDX-License-Identifier: MIT
#pragma once

// The one narrow interface between the program and the operating system.
// Every call answers a SystemError, already in the program's own codes (a
// failed() one only when the call failed), and hands results back through
// out-parameters, so that the callers can treat every outcome as a plain
// value. A call that a signal interrupts is repeated by the platform
// itself; none comes back interrupted.

#include "platform/system_error.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zyl {

using Handle = int;

enum class Stream : std::uint8_t { output, error };

class DirectoryVisitor {
public:
    virtual void visit(std::string_view name) = 0;

protected:
    ~DirectoryVisitor() = default;
};

// What a file that is to be replaced passes on to its replacement, and
// whether this process may write it at all.
struct FileFacts {
    // Read, write and search bits for owner, group and others; never the
    // set-id or sticky bits.
    unsigned permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // Success when this process may write the file, else the error a write
    // would meet (a read-only file, a read-only file system).
    SystemError writeError;
    // The system's own marks on the file that its replacement keeps (on
    // Windows: hidden, system, archive and the like); 0 where there are none.
    std::uint32_t attributes = 0;
};

// Which file an open handle is and how it stands: two opens of one name
// that give the same identity are of one unchanged file.
struct FileIdentity {
    // The device and file number (on Windows the volume and the file id).
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    // The time of the last write, in the system's own units.
    std::uint64_t modified = 0;
    // A pipe has no identity worth comparing: its bytes are new each time.
    bool regular = false;

    bool operator==(const FileIdentity&) const = default;
};

// A count that an interrupt handler of this process may read at any
// moment: it is never torn, and each new value is stored after the bytes
// it counts.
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
    std::size_t operator++(int)
    {
        std::size_t before = *this;
        *this = before + 1;
        return before;
    }

private:
    static_assert(std::atomic<std::size_t>::is_always_lock_free);
    std::atomic<std::size_t> value_{0};
};

// Console output collected for standard output: the bytes from written to
// collected are not yet handed to the system.
struct HeldOutput {
    const std::uint8_t* bytes = nullptr;
    SignalSafeCount written;
    SignalSafeCount collected;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Opens a regular file for reading; opening never waits, so a pipe or
    // a device put in the file's place cannot hold the run, and is refused
    // (notRegularFile). So is a link that another user planted in a
    // directory others may write (linkNotFollowed); other links are
    // followed.
    virtual SystemError openForReading(const char* name, Handle& handle) = 0;
    // The same for a file that may also be a pipe another program writes
    // into; opening a pipe waits for its writer.
    virtual SystemError openForReadingOrPipe(const char* name, Handle& handle) = 0;
    // Creates a new file that must not exist yet (nameTaken when it does),
    // with the permission bits of the model and, where this process may
    // give files away, its owner and group; without a model, with the
    // default bits.
    virtual SystemError createExclusive(const char* name, const FileFacts* model,
                                        Handle& handle) = 0;
    virtual SystemError inspect(const char* name, FileFacts& facts) = 0;
    // The path of the file the name leads to through the links that
    // openForReading follows; the name itself when it is no link, or when
    // its links lead to nothing or may not be followed (the open then says
    // why). ENAMETOOLONG's code when the path does not fit.
    virtual SystemError resolveLinks(const char* name, std::span<char> path) = 0;
    // The facts of the file open under the handle, which is the named one:
    // its permission bits and owner from the open file itself, whatever the
    // name has come to stand for since.
    virtual SystemError inspectOpen(Handle handle, const char* name, FileFacts& facts) = 0;
    virtual SystemError identifyOpen(Handle handle, FileIdentity& identity) = 0;
    virtual SystemError read(Handle handle, std::span<std::uint8_t> into, std::size_t& got) = 0;
    virtual SystemError write(Handle handle, std::span<const std::uint8_t> bytes,
                              std::size_t& put) = 0;
    virtual SystemError syncFile(Handle handle) = 0;
    virtual SystemError close(Handle handle) = 0;
    virtual SystemError rename(const char* from, const char* to) = 0;
    virtual SystemError remove(const char* name) = 0;
    // Opens the directory that holds the named file, so that its entries
    // can be made durable; accessDenied when this process may not read it.
    virtual SystemError openDirectory(const char* fileName, Handle& handle) = 0;
    // Makes the entries of the directory open under the handle durable.
    virtual SystemError syncDirectory(Handle handle) = 0;
    virtual SystemError closeDirectory(Handle handle) = 0;
    // Removes the name only when it is a regular file itself, not a link,
    // a pipe or a directory: notRegularFile, and nothing removed, else.
    virtual SystemError removeRegularFile(const char* name) = 0;
    virtual SystemError listDirectory(DirectoryVisitor& visitor) = 0;
    // Whether the current directory has been removed since the process
    // entered it: then no name in it can be found.
    virtual bool currentDirectoryRemoved() = 0;

    // The files an interrupt that ends the process removes before it ends
    // it; which ones is for the caller to say. Between holdInterrupts and
    // releaseInterrupts no interrupt acts, so that a file and its entry
    // here change together and the removal never meets a file this process
    // did not make. The newest entry is removed first.
    virtual SystemError removeOnInterrupt(const char* name) = 0;
    virtual void forgetOnInterrupt(const char* name) = 0;
    // The bytes an interrupt writes on standard error, after the removals
    // and before it ends the process; empty for none. Longer ones are cut.
    virtual void noticeOnInterrupt(std::string_view text) = 0;
    // The console output an interrupt hands to standard output, before the
    // notice: whatever of it is not written yet; nullptr for none.
    virtual void writeOnInterrupt(const HeldOutput* output) = 0;
    virtual void holdInterrupts() = 0;
    virtual void releaseInterrupts() = 0;

    // Takes the exclusive lock of the named lock file, creating the file,
    // and waits at most the given time for another process to let go of
    // it: lockHeld when the time ran out. lockRefused, at once, when the
    // file is there but this process may not open it. A new lock file gets
    // the read and write bits of the model whatever the umask and, where
    // this process may give files away, its owner and group; without a
    // model, the default bits. The lock travels wherever record locks do,
    // network file systems included. Only a call that does not wait may
    // come while interrupts are held.
    virtual SystemError waitForLock(const char* name, const FileFacts* model,
                                    unsigned waitMilliseconds, Handle& handle) = 0;
    // Lets go of the lock; the lock file stays unless it was removed.
    virtual SystemError unlock(Handle handle) = 0;
    virtual std::uint64_t monotonicMilliseconds() = 0;
    virtual void sleepMilliseconds(unsigned milliseconds) = 0;

    virtual SystemError writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                    std::size_t& put) = 0;
    // Writes the held output to standard output and moves written on with
    // each write the system takes, so that an interrupt hands over every
    // byte exactly once. A standard output that cannot take more for now
    // (a full non-blocking pipe) is waited for, with interrupts let through.
    virtual SystemError writeHeldOutput(HeldOutput& output) = 0;
    virtual bool isTerminal(Stream stream) = 0;
    // Whether a terminal here takes a byte 0x80-0x9F outside a UTF-8
    // character as a control (0x9B starts a sequence, as ESC [ does),
    // rather than as a letter of its code page.
    virtual bool strayC1BytesAreControls() = 0;

    // Clears a terminal that does not take the clearing sequence through
    // the system's own console calls, or leaves one that cannot be cleared
    // at all as it is (cleared is then true); where the sequence works,
    // cleared is false and the caller writes it.
    virtual SystemError clearTerminal(Stream stream, bool& cleared) = 0;
    // How the lines of the program's own messages end on this system (the
    // help, the version, the diagnostics); the files and the console texts
    // always end theirs in CR LF.
    virtual std::string_view lineEnd() = 0;
    // Whether an argument that starts with '/' is an option here, as on
    // Windows, rather than a path.
    virtual bool slashStartsOption() = 0;

    // Makes the pages of the storage present in one call, where the system
    // has one, rather than by a fault at the first write to each; a hint
    // that changes no byte of it.
    virtual void preparePages(void* storage, std::size_t size) = 0;

    virtual unsigned long processId() = 0;
    // The system's own words for a failed call.
    virtual std::string_view describeError(SystemError error) = 0;
};

// The platform of the system this program was built for, made on the first
// call; each platform's files define it.
Platform& systemPlatform();

} // namespace zyl
