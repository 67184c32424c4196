// SPDX-License-Identifier: MIT
#pragma once

#include "text/text_builder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// How a control is shown: ^X, ^? for DEL and M-^X for a C1 one on the
// console; in a diagnostic \xNN for each of its bytes, as quoting shows it.
enum class ControlForm : std::uint8_t { caret, escaped };

// A text shown on a terminal must not move its cursor, change its colours
// or ring its bell: put gets, in order, the runs between controls as they
// are and each control in the form asked for. Controls are the C0 ones, DEL
// and the C1 ones (U+0080-U+009F; 0x9B is an 8-bit CSI) UTF-8 encoded, and
// with strayC1Controls a byte 0x80-0x9F outside a UTF-8 character.
template <typename Put>
void showOnTerminal(std::string_view text, bool strayC1Controls, Put put,
                    ControlForm form = ControlForm::caret)
{
    auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::uint8_t lead = byteAt(i);
        std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2
            : lead >= 0xE0 && lead <= 0xEF                ? 3
            : lead >= 0xF0 && lead <= 0xF4                ? 4
                                                          : 1;
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= text.size() || (byteAt(i + k) & 0xC0) != 0x80)
                length = 1;
        }
        std::uint8_t code = lead;
        if (length == 2 && lead == 0xC2)
            code = byteAt(i + 1);
        const bool control = length == 1
            ? isC0Control(lead) || (strayC1Controls && lead >= 0x80 && lead <= 0x9F)
            : length == 2 && code <= 0x9F;
        if (control) {
            put(text.substr(plainFrom, i - plainFrom));
            TextBuilder<8> shown;
            if (form == ControlForm::escaped) {
                for (std::size_t k = 0; k < length; ++k)
                    shown.addEscaped(byteAt(i + k));
            } else {
                shown.add(code >= 0x80 ? "M-^" : "^")
                    .add((code & 0x7F) == 127 ? '?' : static_cast<char>((code & 0x7F) + 64));
            }
            put(shown.view());
            plainFrom = i + length;
        }
        i += length;
    }
    put(text.substr(plainFrom));
}

} // namespace zyl
