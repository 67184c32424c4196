// SPDX-License-Identifier: MIT
#pragma once

// The one narrow interface between the program and the operating system.
// Every call reports failure as the system's error number (0 for success)
// and hands results back through out-parameters, so that the callers can
// treat every outcome as a plain value.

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
    // 0 when this process may write the file, else the error a write
    // would meet (a read-only file, a read-only file system).
    int writeError = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual int openForReading(const char* name, Handle& handle) = 0;
    // Creates a new file that must not exist yet, with the permission bits
    // of the model and, where this process may give files away, its owner
    // and group; without a model, with the default bits. Until it is
    // renamed or removed, an interrupt of the process removes it.
    virtual int createTemporary(const char* name, const FileFacts* model, Handle& handle) = 0;
    virtual int inspect(const char* name, FileFacts& facts) = 0;
    virtual int read(Handle handle, std::span<std::uint8_t> into, std::size_t& got) = 0;
    virtual int write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& put) = 0;
    virtual int syncFile(Handle handle) = 0;
    virtual int close(Handle handle) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual int remove(const char* name) = 0;
    // Makes the entries of the current directory durable.
    virtual int syncDirectory() = 0;
    virtual int listDirectory(DirectoryVisitor& visitor) = 0;

    // Takes the exclusive lock of the named lock file, creating the file,
    // without waiting: EAGAIN when another process holds it. The lock
    // travels wherever record locks do, network file systems included.
    virtual int tryLock(const char* name, Handle& handle) = 0;
    // Removes the lock file and then releases the lock. Until then, an
    // interrupt of the process removes the file too.
    virtual int unlock(const char* name, Handle handle) = 0;
    virtual std::uint64_t monotonicMilliseconds() = 0;
    virtual void sleepMilliseconds(unsigned milliseconds) = 0;

    virtual int writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                            std::size_t& put) = 0;
    virtual bool isTerminal(Stream stream) = 0;

    virtual unsigned long processId() = 0;
    virtual std::string_view describeError(int error) = 0;
};

} // namespace zyl
