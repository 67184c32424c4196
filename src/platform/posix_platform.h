#pragma once

#include "platform/platform.h"

namespace zyl {

// The real operating system. Constructing it installs the interrupt
// handlers: SIGINT, SIGTERM and SIGHUP remove the temporary file in
// progress and end the process with status 255; SIGPIPE and SIGXFSZ are
// ignored so that the write concerned fails with its error number instead.
class PosixPlatform final : public Platform {
public:
    PosixPlatform();

    int openForReading(const char* name, Handle& handle) override;
    int createTemporary(const char* name, unsigned permissions,
                        Handle& handle) override;
    int permissions(const char* name, unsigned& bits) override;
    int read(Handle handle, std::span<std::uint8_t> into,
             std::size_t& got) override;
    int write(Handle handle, std::span<const std::uint8_t> bytes,
              std::size_t& put) override;
    int syncFile(Handle handle) override;
    int close(Handle handle) override;
    int rename(const char* from, const char* to) override;
    int remove(const char* name) override;
    int syncDirectory() override;
    int listDirectory(DirectoryVisitor& visitor) override;
    int writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                    std::size_t& put) override;
    bool isTerminal(Stream stream) override;
    unsigned long processId() override;
    std::string_view describeError(int error) override;
};

} // namespace zyl
