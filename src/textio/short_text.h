// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
        length = 0;
        for (char c : text) {
            if (length == capacity)
                break;
            bytes[length++] = c;
        }
    }

    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
};

// A text to be looked for among many. Names of one list often share a long
// beginning ("MEMBER 17", "MEMBER 18"): the length and the last eight bytes,
// taken once, rule out most other texts before the rest is compared.
class TextToFind {
public:
    explicit TextToFind(const ShortText& text) : text_(text), length_(text.length)
    {
        if (length_ >= sizeof tail_)
            std::memcpy(&tail_, text.bytes.data() + length_ - sizeof tail_, sizeof tail_);
    }

    [[nodiscard]] bool matches(const ShortText& other) const
    {
        if (other.length != length_)
            return false;
        std::size_t head = length_;
        if (length_ >= sizeof tail_) {
            std::uint64_t tail = 0;
            std::memcpy(&tail, other.bytes.data() + length_ - sizeof tail_, sizeof tail_);
            if (tail != tail_)
                return false;
            head -= sizeof tail_;
        }
        return std::memcmp(text_.bytes.data(), other.bytes.data(), head) == 0;
    }

private:
    const ShortText& text_;
    std::uint8_t length_;
    std::uint64_t tail_ = 0;
};

} // namespace zyl
