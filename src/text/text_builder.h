// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// DEL counts as one, as a terminal acts on it too.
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
        const std::uint64_t magnitude =
            value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        std::size_t width = 1;
        for (std::uint64_t rest = magnitude / 10; rest != 0; rest /= 10)
            ++width;
        return addFixed(magnitude, width, 10);
    }

    // The value in exactly width digits of the base, leading zeros kept.
    TextBuilder& addFixed(std::uint64_t value, std::size_t width, unsigned base)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        char out[20];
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

    TextBuilder& clear()
    {
        length_ = 0;
        return *this;
    }

    // The view points into this object: it must not outlive the builder, and it does not grow with
    // later additions. No zero byte ends it.
    [[nodiscard]] std::string_view view() const { return {bytes_.data(), length_}; }

private:
    std::array<char, Capacity> bytes_{};
    std::size_t length_ = 0;
};

} // namespace zyl
