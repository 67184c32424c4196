// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "platform/platform.h"
#include "shared_directory/interrupt_registry.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zyl {

// Where a TextFile's writes go, chosen once when the TextFile is made: the
// new file that is to replace the named one (ReplacementOutput) or
// standard output (ConsoleWriter). The bytes are collected in a buffer and
// handed on when it is full, or when asked.
class TextOutput {
public:
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    // Text of a line, put as its reader is to see it; a file takes the
    // bytes as they are.
    virtual void putText(std::string_view text) { put(text); }
    // The byte count times over, as one write: the progress dots of a whole
    // row of comparisons.
    virtual void putRepeated(char c, std::size_t count);
    // One whole write has been put.
    virtual void endWrite() {}
    // Bytes that go as they are: a line end, digits.
    void put(std::string_view bytes);
    // Hands the collected bytes on; false, with the error held, when that
    // failed.
    bool flushOrHold();
    // A new file begins with nothing collected.
    void discard() { bytes_.collected = 0; }

    // How the diagnostics name where the bytes go.
    [[nodiscard]] virtual std::string_view name() const = 0;

protected:
    // The buffer stays the caller's, and must outlive this.
    TextOutput(IoContext& io, std::span<std::uint8_t> buffer);
    ~TextOutput() = default;

    // Hands bytes_ on and leaves none collected, whether or not the system
    // took them all; answers the error that stopped it.
    virtual SystemError drain() = 0;
    void holdError(SystemError error) { io_.holdSystemError(error, name()); }

    IoContext& io_;
    // The bytes collected in the buffer, to be handed on; for standard
    // output also how many of them a write has carried, which an
    // interrupt that ends the run reads to offer the rest.
    ConsoleBytes bytes_;

private:
    template <typename Fill> void putChunked(std::size_t count, Fill fill);

    std::uint8_t* buffer_;
    std::size_t capacity_;
};

} // namespace zyl
