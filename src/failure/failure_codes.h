// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace zyl {

// The failure codes a run can stop with, besides those mapped from the
// system's error numbers by codeForSystemError.
namespace failure {
inline constexpr std::uint16_t fileNotFound = 2;
inline constexpr std::uint16_t accessDenied = 5;
inline constexpr std::uint16_t sharingViolation = 32;
inline constexpr std::uint16_t diskFull = 101;
inline constexpr std::uint16_t fileNotOpen = 103;
inline constexpr std::uint16_t notOpenForReading = 104;
inline constexpr std::uint16_t notOpenForWriting = 105;
inline constexpr std::uint16_t malformedNumber = 106;
inline constexpr std::uint16_t generalFailure = 162;
inline constexpr std::uint16_t tooManyEntries = 201;
} // namespace failure

std::uint16_t codeForSystemError(int error);

} // namespace zyl
