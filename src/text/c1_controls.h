// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// What starts at a byte of 128 or more in a text bound for a terminal: a
// whole UTF-8 character, or one stray byte. A C1 control (U+0080-U+009F,
// 0x9B is an 8-bit CSI) moves a terminal's cursor as ESC does, so it is
// marked: always when UTF-8 encoded, and as a stray byte where the
// terminal takes those bytes as controls rather than letters of its code
// page.
struct HighBytes {
    std::size_t length = 1;
    bool control = false;
    // The control's own code, 0x80-0x9F.
    std::uint8_t code = 0;
};

inline HighBytes highBytesAt(std::string_view text, std::size_t at, bool strayBytesControl)
{
    auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    auto continuation = [&](std::size_t i) {
        return i < text.size() && (byteAt(i) & 0xC0) == 0x80;
    };
    std::uint8_t lead = byteAt(at);
    std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2
        : lead >= 0xE0 && lead <= 0xEF                ? 3
        : lead >= 0xF0 && lead <= 0xF4                ? 4
                                                      : 1;
    for (std::size_t i = 1; i < length; ++i) {
        if (!continuation(at + i)) {
            length = 1;
            break;
        }
    }
    HighBytes found;
    found.length = length;
    if (length == 2 && lead == 0xC2 && byteAt(at + 1) <= 0x9F) {
        found.control = true;
        found.code = byteAt(at + 1);
    } else if (length == 1 && lead >= 0x80 && lead <= 0x9F) {
        found.control = strayBytesControl;
        found.code = lead;
    }
    return found;
}

} // namespace zyl
