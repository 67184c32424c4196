// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace zyl {

// Windows. Names are bytes on the files' side and UTF-8 here: every name is
// converted to UTF-16 for the system and back for the directory listing.
// Constructing it installs a console handler: Ctrl+C, Ctrl+Break and
// closing the console window remove the files it was given and end the
// process with status 255. The lock file is opened for this process alone
// and goes away with it, however it ends.
class WindowsPlatform final : public Platform {
public:
    WindowsPlatform();
    ~WindowsPlatform() override;
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

    SystemError openForReading(const char* name, Handle& handle) override;
    SystemError openForReadingOrPipe(const char* name, Handle& handle) override;
    SystemError createExclusive(const char* name, const FileFacts* model, Handle& handle) override;
    SystemError inspect(const char* name, FileFacts& facts) override;
    SystemError resolveLinks(const char* name, std::span<char> path) override;
    SystemError inspectOpen(Handle handle, const char* name, FileFacts& facts) override;
    SystemError identifyOpen(Handle handle, FileIdentity& identity) override;
    SystemError read(Handle handle, std::span<std::uint8_t> into, std::size_t& got) override;
    SystemError write(Handle handle, std::span<const std::uint8_t> bytes,
                      std::size_t& put) override;
    SystemError syncFile(Handle handle) override;
    SystemError close(Handle handle) override;
    SystemError rename(const char* from, const char* to) override;
    SystemError remove(const char* name) override;
    SystemError openDirectory(const char* fileName, Handle& handle) override;
    SystemError syncDirectory(Handle handle) override;
    SystemError closeDirectory(Handle handle) override;
    SystemError removeRegularFile(const char* name) override;
    SystemError listDirectory(DirectoryVisitor& visitor) override;
    bool currentDirectoryRemoved() override;
    SystemError removeOnInterrupt(const char* name) override;
    void forgetOnInterrupt(const char* name) override;
    void noticeOnInterrupt(std::string_view text) override;
    void writeOnInterrupt(const HeldOutput* output) override;
    void holdInterrupts() override;
    void releaseInterrupts() override;
    SystemError waitForLock(const char* name, const FileFacts* model, unsigned waitMilliseconds,
                            Handle& handle) override;
    SystemError unlock(Handle handle) override;
    std::uint64_t monotonicMilliseconds() override;
    void sleepMilliseconds(unsigned milliseconds) override;
    SystemError writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                            std::size_t& put) override;
    SystemError writeHeldOutput(HeldOutput& output) override;
    bool isTerminal(Stream stream) override;
    bool strayC1BytesAreControls() override;
    SystemError clearTerminal(Stream stream, bool& cleared) override;
    std::string_view lineEnd() override;
    bool slashStartsOption() override;
    void preparePages(void* storage, std::size_t size) override;
    unsigned long processId() override;
    std::string_view describeError(SystemError error) override;
};

} // namespace zyl
