// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "platform/platform.h"
#include "shared_directory/interrupt_registry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// Standard output as the run writes it. Every write does nothing while a
// failure is held. What is written is collected and handed to the system
// whole when flushed, or at once after each write to a terminal, which is
// shown control characters in caret form. Until then, the collected bytes
// are what an interrupt that ends the run offers standard output.
class Console {
public:
    // The console output of the largest run, so that it goes to the system
    // in one call.
    static constexpr std::size_t bufferSize = 65536;
    static constexpr std::string_view name = "standard output";

    explicit Console(IoContext& io);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void writeText(std::string_view text);
    void writeChar(char c) { writeText({&c, 1}); }
    // A row of dots, one per comparison, as one write.
    void writeDots(std::size_t count);
    void endLine();
    // Clears a terminal, once what went before is on the screen; a pipe or
    // a file is left as it is. A failure is held.
    void clearScreen();
    // Hands the collected bytes to the system whether or not a failure is
    // held; answers the error that stopped it, if any.
    SystemError flush();

private:
    template <typename Fill> void putChunked(std::size_t count, Fill fill);
    void put(std::string_view bytes);
    bool flushOrHold();
    void endWrite();

    IoContext& io_;
    const bool terminal_;
    const bool strayC1Controls_;
    ConsoleBytes bytes_;
    std::array<std::uint8_t, bufferSize> buffer_;
};

} // namespace zyl
