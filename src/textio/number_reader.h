// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// The longest run of bytes the number reader takes as one number.
inline constexpr std::size_t numberTokenLimit = 32;

// Reads a whole token as a signed 32-bit number: an optional sign, then
// decimal digits within the signed range, or "$" and hexadecimal digits
// of at most 32 bits taken as a two's-complement pattern. Returns false
// for anything else.
bool parseInteger(std::string_view token, std::int32_t& value);

} // namespace zyl
