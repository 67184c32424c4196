// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace zyl {

// The real operating system. Constructing it makes sure that descriptors
// 0, 1 and 2 are open, so that no file of the run can take one of them; a
// standard stream that was closed stays one that fails every write. It also
// installs the interrupt handlers: every signal whose default ends the
// process removes the temporary file and the lock file in progress and ends
// the process with status 255; SIGPIPE and SIGXFSZ are ignored so that the
// write concerned fails with its error number instead.
class PosixPlatform final : public Platform {
public:
    PosixPlatform();

    int openForReading(const char* name, Handle& handle) override;
    int createTemporary(const char* name, const FileFacts* model, Handle& handle) override;
    int inspect(const char* name, FileFacts& facts) override;
    int read(Handle handle, std::span<std::uint8_t> into, std::size_t& got) override;
    int write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& put) override;
    int syncFile(Handle handle) override;
    int close(Handle handle) override;
    int rename(const char* from, const char* to) override;
    int remove(const char* name) override;
    int syncDirectory() override;
    int listDirectory(DirectoryVisitor& visitor) override;
    int tryLock(const char* name, Handle& handle) override;
    int unlock(const char* name, Handle handle) override;
    std::uint64_t monotonicMilliseconds() override;
    void sleepMilliseconds(unsigned milliseconds) override;
    int writeStream(Stream stream, std::span<const std::uint8_t> bytes, std::size_t& put) override;
    bool isTerminal(Stream stream) override;
    unsigned long processId() override;
    std::string_view describeError(int error) override;

private:
    bool outputClosed_ = false;
    bool errorClosed_ = false;
};

} // namespace zyl
