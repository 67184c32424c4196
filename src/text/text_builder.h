// SPDX-License-Identifier: MIT
#pragma once

#include <array>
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

// Composes a short message in a fixed buffer; whatever does not fit is cut.
template <std::size_t Capacity> class TextBuilder {
public:
    TextBuilder& add(std::string_view text)
    {
        for (char c : text)
            add(c);
        return *this;
    }

    TextBuilder& add(char c)
    {
        if (length_ < Capacity)
            bytes_[length_++] = c;
        return *this;
    }

    TextBuilder& addDecimal(std::int64_t value)
    {
        if (value < 0)
            add('-');
        std::uint64_t magnitude =
            value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        char digits[20];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (n > 0)
            add(digits[--n]);
        return *this;
    }

    // The value in exactly width digits of the base, leading zeros kept.
    TextBuilder& addFixed(unsigned value, std::size_t width, unsigned base)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        char out[16];
        for (std::size_t i = width; i > 0; --i) {
            out[i - 1] = digits[value % base];
            value /= base;
        }
        return add({out, width});
    }

    TextBuilder& addEscaped(std::uint8_t byte)
    {
        static constexpr char hex[] = "0123456789abcdef";
        return add("\\x").add(hex[byte >> 4]).add(hex[byte & 15]);
    }

    // Inside double quotes, with controls, quotes and backslashes escaped,
    // so that the text stays on one visible line on every stream.
    TextBuilder& addQuoted(std::string_view text)
    {
        add('"');
        for (char c : text) {
            if (c == '"' || c == '\\')
                add('\\').add(c);
            else if (c == '\r')
                add("\\r");
            else if (c == '\n')
                add("\\n");
            else if (c == '\t')
                add("\\t");
            else if (isC0Control(static_cast<std::uint8_t>(c)))
                addEscaped(static_cast<std::uint8_t>(c));
            else
                add(c);
        }
        return add('"');
    }

    [[nodiscard]] std::string_view view() const { return {bytes_.data(), length_}; }

private:
    std::array<char, Capacity> bytes_{};
    std::size_t length_ = 0;
};

} // namespace zyl
