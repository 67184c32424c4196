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

// Asks createTemporary for the mode a new file gets by default: read and
// write for all, less the process's umask.
inline constexpr unsigned defaultPermissions = ~0u;

class Platform {
public:
    virtual ~Platform() = default;

    virtual int openForReading(const char* name, Handle& handle) = 0;
    // Creates a new file that must not exist yet. Until it is renamed or
    // removed, an interrupt of the process removes it.
    virtual int createTemporary(const char* name, unsigned permissions,
                                Handle& handle) = 0;
    // The permission bits of an existing file.
    virtual int permissions(const char* name, unsigned& bits) = 0;
    virtual int read(Handle handle, std::span<std::uint8_t> into,
                     std::size_t& got) = 0;
    virtual int write(Handle handle, std::span<const std::uint8_t> bytes,
                      std::size_t& put) = 0;
    virtual int syncFile(Handle handle) = 0;
    virtual int close(Handle handle) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual int remove(const char* name) = 0;
    // Makes the entries of the current directory durable.
    virtual int syncDirectory() = 0;
    virtual int listDirectory(DirectoryVisitor& visitor) = 0;

    virtual int writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                            std::size_t& put) = 0;
    virtual bool isTerminal(Stream stream) = 0;

    virtual unsigned long processId() = 0;
    virtual std::string_view describeError(int error) = 0;
};

} // namespace zyl
