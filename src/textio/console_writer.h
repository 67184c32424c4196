// SPDX-License-Identifier: MIT
#pragma once

#include "textio/text_output.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// Standard output as the program writes it. What is written is collected
// and handed to the system whole when asked, or at once after each write
// when standard output is a terminal, which is also shown control
// characters in caret form (terminal_escape.h). Until a write takes them,
// the collected bytes are what an interrupt that ends the run offers.
class ConsoleWriter final : public TextOutput {
public:
    // The console output of the largest run, so that it goes to the system
    // in one call.
    static constexpr std::size_t bufferSize = 65536;

    explicit ConsoleWriter(IoContext& io);
    ~ConsoleWriter();
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

    void putText(std::string_view text) override;
    void putRepeated(char c, std::size_t count) override;
    void endWrite() override;

    // Clears a terminal, once what went before is on the screen; a pipe or
    // a file is left as it is. A failure is held.
    void clearScreen();
    // Hands the collected output to the system whether or not a code is
    // held; returns the error that stopped it, if any.
    SystemError flush() { return drain(); }

    [[nodiscard]] std::string_view name() const override { return "standard output"; }

private:
    SystemError drain() override;

    const bool terminal_;
    const bool strayC1Controls_;
    // Not zeroed: only bytes written are used, so a run never faults in
    // pages it does not fill.
    std::array<std::uint8_t, bufferSize> buffer_;
};

} // namespace zyl
