// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace zyl {

// The system built for; its files define the members and keep its state.
// Making one gives a closed standard descriptor a stand-in, so that no file
// of the run can take it (its stream still fails every write), and installs
// the interrupt handlers.
class SystemPlatform final : public Platform {
public:
    SystemPlatform();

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
    ProcessFacts process() override;
    std::uint64_t monotonicMilliseconds() override;
    void sleepMilliseconds(unsigned milliseconds) override;
    std::string_view describeError(SystemError error) override;

    void followOnInterrupt(void (*carryOut)()) override;
    void deferInterrupts() override;
    void allowInterrupts() override;
};

} // namespace zyl
