// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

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
        // Once the buffer is full each further character is dropped silently, so length_ never
        // passes Capacity.
        if (length_ < Capacity)
            bytes_[length_++] = c;
        return *this;
    }

    TextBuilder& addDecimal(std::int64_t value)
    {
        if (value < 0)
            add('-');
        // Negated as unsigned, because the magnitude of the lowest 64-bit value, 2^63, does not
        // fit the signed type.
        std::uint64_t magnitude =
            value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        char digits[20];
        std::size_t n = 0;
        // Digits come out lowest first, so 305 is stored as 5, 0, 3 and added backwards below. The
        // body runs once even for zero, which gives "0".
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (n > 0)
            add(digits[--n]);
        return *this;
    }

    // Pads with zeros and drops the digits above the width: at width 3, 7 gives "007" and 1234
    // gives "234".
    TextBuilder& addFixedDecimal(unsigned value, std::size_t width)
    {
        addDigits(value, width, 10);
        return *this;
    }

    TextBuilder& addFixedHex(unsigned value, std::size_t width)
    {
        addDigits(value, width, 16);
        return *this;
    }

    // Shows the bytes inside double quotes, with control bytes, quotes and
    // backslashes escaped so that the text stays on one visible line.
    TextBuilder& addQuoted(std::string_view text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        add('"');
        for (char c : text) {
            // Taken as unsigned so that bytes from 128 up do not compare as negative, below 32;
            // they pass through unescaped.
            auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\')
                add('\\').add(c);
            else if (c == '\r')
                add("\\r");
            else if (c == '\n')
                add("\\n");
            else if (c == '\t')
                add("\\t");
            else if (byte < 32 || byte == 127)
                add("\\x").add(hex[byte >> 4]).add(hex[byte & 15]);
            else
                add(c);
        }
        add('"');
        return *this;
    }

    // The view points into this object: it must not outlive the builder, and it does not grow with
    // later additions. No zero byte ends it.
    [[nodiscard]] std::string_view view() const { return {bytes_.data(), length_}; }

private:
    // The width must be at most 16, the size of the scratch array. It is filled from the right, as
    // the lowest digit is found first.
    void addDigits(unsigned value, std::size_t width, unsigned base)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        char out[16];
        for (std::size_t i = width; i > 0; --i) {
            out[i - 1] = digits[value % base];
            value /= base;
        }
        for (std::size_t i = 0; i < width; ++i)
            add(out[i]);
    }

    std::array<char, Capacity> bytes_{};
    std::size_t length_ = 0;
};

} // namespace zyl
