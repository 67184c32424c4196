// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace zyl {

// Windows. Names are bytes on the files' side and UTF-8 here: every name is
// converted to UTF-16 for the system and back for the directory listing.
// Constructing it installs a console handler: Ctrl+C, Ctrl+Break and
// closing the console window remove the temporary file in progress and end
// the process with status 255. The lock file is opened for this process
// alone and goes away with it, however it ends.
class WindowsPlatform final : public Platform {
public:
    WindowsPlatform();
    ~WindowsPlatform() override;
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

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
    int writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                    std::size_t& put) override;
    bool isTerminal(Stream stream) override;
    unsigned long processId() override;
    std::string_view describeError(int error) override;
};

} // namespace zyl
