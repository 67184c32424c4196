// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace zyl {

// The real operating system. Constructing it makes sure that descriptors
// 0, 1 and 2 are open, so that no file of the run can take one of them; a
// standard stream that was closed stays one that fails every write. It also
// prepares the writes of standard output and standard error that never
// wait (posix_output.cpp) and installs the interrupt handlers
// (posix_signals.cpp says which signals).
class PosixPlatform final : public Platform {
public:
    PosixPlatform();

    SystemError openDirectory(Handle at, const char* path, Handle& directory) override;
    SystemError look(Handle at, const char* name, FileFacts& facts) override;
    SystemError readLink(Handle at, const char* name, FileFacts& link,
                         std::span<char> target) override;
    SystemError open(Handle at, const char* name, Access access, unsigned permissions,
                     Handle& handle) override;
    SystemError mayWrite(Handle at, const char* name) override;
    SystemError rename(Handle at, const char* from, const char* to) override;
    SystemError remove(Handle at, const char* name) override;
    SystemError list(Handle directory, DirectoryVisitor& visitor) override;
    SystemError lock(Handle at, const char* name, unsigned permissions,
                     unsigned waitMilliseconds, Handle& handle, bool& made) override;

    SystemError facts(Handle handle, FileFacts& facts) override;
    SystemError giveFacts(Handle handle, const FileFacts& model, Give give) override;
    SystemError read(Handle handle, std::span<std::uint8_t> into, std::size_t& got) override;
    SystemError write(Handle handle, std::span<const std::uint8_t> bytes,
                      std::size_t& put) override;
    SystemError sync(Handle handle) override;
    SystemError close(Handle handle) override;

    SystemError writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                            std::size_t& put) override;
    SystemError writeConsole(ConsoleBytes& console) override;
    bool isTerminal(Stream stream) override;
    SystemError clearTerminal(Stream stream, bool& cleared) override;
    const Conventions& conventions() override;
    std::uint64_t monotonicMilliseconds() override;
    void sleepMilliseconds(unsigned milliseconds) override;
    unsigned long processId() override;
    std::uint32_t user() override;
    std::string_view describeError(SystemError error) override;

    void followOnInterrupt(const InterruptPlan& plan) override;
    void deferInterrupts() override;
    void allowInterrupts() override;

private:
    bool outputClosed_ = false;
    bool errorClosed_ = false;
};

} // namespace zyl
