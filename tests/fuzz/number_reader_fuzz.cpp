// SPDX-License-Identifier: MIT
// The number reader against an independent reading of the same token.

#include "textio/text_file.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Feeds each input to zyl::parseInteger and to a second reader written here, and aborts when they
// disagree on validity or value. The second reader strips sign, hex mark and leading zeros, checks
// the digits with allOf, then converts in 64 bits and tests the range. An empty digit string is
// refused, so "-" and "$" alone are malformed.
bool allOf(std::string_view text, bool (*accept)(char))
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!accept(c))
            return false;
    }
    return true;
}

bool isDecimal(char c)
{
    return c >= '0' && c <= '9';
}
bool isHex(char c)
{
    return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What the token must read as, by another road: false when it is malformed.
bool expected(std::string_view token, std::int32_t& value)
{
    bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '-' || token[0] == '+'))
        token.remove_prefix(1);
    bool hex = !token.empty() && token[0] == '$';
    if (hex)
        token.remove_prefix(1);
    if (!allOf(token, hex ? isHex : isDecimal))
        return false;
    // Zeros go before the length test so that padding does not count towards it; the last digit
    // stays, so "000" becomes "0".
    while (token.size() > 1 && token[0] == '0')
        token.remove_prefix(1);
    // Ten digits of either base fit in 64 bits, so the conversion below cannot overflow and its
    // result needs no check.
    if (token.size() > 10)
        return false;
    std::uint64_t magnitude = 0;
    std::from_chars(token.data(), token.data() + token.size(), magnitude, hex ? 16 : 10);
    if (hex) {
        if (magnitude > 0xFFFFFFFFu)
            return false;
        auto pattern = static_cast<std::uint32_t>(magnitude);
        // Hex is a 32-bit pattern, negated modulo 2^32: "$FFFFFFFF" gives -1 and "-$FFFFFFFF"
        // gives 1.
        value = static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
        return true;
    }
    auto signedValue =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    // The sign is applied first, so -2147483648 passes while 2147483648 is refused.
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > zyl::numberTokenLimit)
        return 0;
    std::string_view token(reinterpret_cast<const char*>(data), size);
    std::int32_t got = 0;
    std::int32_t want = 0;
    bool parsed = zyl::parseInteger(token, got);
    bool valid = expected(token, want);
    // The values are compared only for a valid token; a malformed one has no expected value.
    if (parsed != valid || (valid && got != want))
        std::abort();
    return 0;
}
