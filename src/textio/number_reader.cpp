// SPDX-License-Identifier: MIT
#include "textio/number_reader.h"

namespace zyl {

namespace {

// Reads a whole token as a 32-bit number. parseInteger strips the sign and the "$", then gives the
// rest to parseDigits with a base and the largest magnitude allowed. digitValue answers -1 for a
// character that is no digit of the base, and one such character refuses the token. The caller's
// value is written only on success.
int digitValue(char c, unsigned base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value;
}

bool parseDigits(std::string_view digits, unsigned base, std::uint64_t limit,
                 std::uint64_t& magnitude)
{
    // A sign or "$" with nothing after it is refused here.
    if (digits.empty())
        return false;
    magnitude = 0;
    for (char c : digits) {
        int digit = digitValue(c, base);
        if (digit < 0)
            return false;
        // Cannot wrap: the magnitude was at most 0xFFFFFFFF before this step, and 16 times that
        // plus 15 fits 64 bits.
        magnitude = magnitude * base + static_cast<unsigned>(digit);
        if (magnitude > limit)
            return false;
    }
    return true;
}

} // namespace

bool parseInteger(std::string_view token, std::int32_t& value)
{
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    if (!token.empty() && token[0] == '$') {
        if (!parseDigits(token.substr(1), 16, 0xFFFFFFFFu, magnitude))
            return false;
        auto pattern = static_cast<std::uint32_t>(magnitude);
        // "-$1" becomes the pattern 0xFFFFFFFF, which is -1, the same as "$FFFFFFFF".
        if (negative)
            pattern = 0u - pattern;
        value = static_cast<std::int32_t>(pattern);
        return true;
    }
    // The negative side reaches one further: "-2147483648" is read, "2147483648" is refused.
    std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    if (!parseDigits(token, 10, limit, magnitude))
        return false;
    auto pattern = static_cast<std::uint32_t>(magnitude);
    value = static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    return true;
}

} // namespace zyl
