// SPDX-License-Identifier: MIT
#pragma once

#include "text/c1_controls.h"
#include "text/text_builder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// A C0 control or DEL: a byte that moves a terminal's cursor, changes its
// colours or rings its bell.
inline bool isC0Control(std::uint8_t byte)
{
    return byte < 32 || byte == 127;
}

// ^X for a C0 control, ^? for DEL, M-^X for a C1 control (the C0 one with
// the high bit set).
inline TextBuilder<4> caretForm(std::uint8_t control)
{
    TextBuilder<4> shown;
    if (control >= 0x80)
        shown.add("M-");
    control &= 0x7F;
    shown.add('^').add(control == 127 ? '?' : static_cast<char>(control + 64));
    return shown;
}

// A text shown on a terminal must not be able to move the cursor, change
// colours or ring the bell: its control characters are shown in caret
// form. Hands put each piece of the text as the terminal is to show it, in
// order: the runs between controls as they are, each control in caret form.
// strayC1Controls: the terminal takes a stray byte 0x80-0x9F as a control.
template <typename Put> void showOnTerminal(std::string_view text, bool strayC1Controls, Put put)
{
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<std::uint8_t>(text[i]);
        HighBytes found{1, isC0Control(byte), byte};
        if (byte >= 0x80)
            found = highBytesAt(text, i, strayC1Controls);
        if (found.control) {
            put(text.substr(plainFrom, i - plainFrom));
            put(caretForm(found.code).view());
            plainFrom = i + found.length;
        }
        i += found.length;
    }
    put(text.substr(plainFrom));
}

} // namespace zyl
