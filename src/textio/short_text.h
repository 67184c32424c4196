// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// A byte string of at most 255 bytes, compared byte for byte.
struct ShortText {
    static constexpr std::size_t capacity = 255;

    std::array<char, capacity> bytes{};
    std::uint8_t length = 0;

    [[nodiscard]] std::string_view view() const { return {bytes.data(), length}; }
    [[nodiscard]] bool empty() const { return length == 0; }
    void clear() { length = 0; }

    // Keeps only the first 255 bytes of a longer text.
    void assign(std::string_view text)
    {
        length = static_cast<std::uint8_t>(text.copy(bytes.data(), capacity));
    }

    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
};

} // namespace zyl
