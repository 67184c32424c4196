// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace zyl {

// Windows. Names are bytes on the files' side and UTF-8 here: every name is
// converted to UTF-16 for the system and back for the directory listing.
// A folder handle stands for the folder's full path, which each call on a
// name in it joins with the name. Windows replaces a link as it does any
// file: a look reports what the link leads to, never a link. Constructing
// it installs a console handler: Ctrl+C, Ctrl+Break and closing the console
// window carry out the interrupt plan and end the process with status 255
// within about a second.
// The lock file is opened for this process alone and goes away with it,
// however it ends.
class WindowsPlatform final : public Platform {
public:
    WindowsPlatform();
    ~WindowsPlatform() override;
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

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
};

} // namespace zyl
