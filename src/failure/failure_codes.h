// SPDX-License-Identifier: MIT
#pragma once

#include "platform/system_error.h"

#include <cstdint>

namespace zyl {

// Every code a run can stop with: its exit status and the number in its
// stop message. The codes for what the system refuses are the platform's.
namespace failure {
inline constexpr std::uint16_t fileNotFound = systemFailure::fileNotFound;
inline constexpr std::uint16_t pathNotFound = systemFailure::pathNotFound;
inline constexpr std::uint16_t tooManyOpenFiles = systemFailure::tooManyOpenFiles;
inline constexpr std::uint16_t accessDenied = systemFailure::accessDenied;
inline constexpr std::uint16_t sharingViolation = systemFailure::sharingViolation;
// A command line with an option the program does not know.
inline constexpr std::uint16_t unknownOption = 64;
inline constexpr std::uint16_t diskFull = systemFailure::diskFull;
inline constexpr std::uint16_t fileNotOpen = 103;
inline constexpr std::uint16_t notOpenForReading = 104;
inline constexpr std::uint16_t notOpenForWriting = 105;
inline constexpr std::uint16_t malformedNumber = 106;
inline constexpr std::uint16_t readOnlyFileSystem = systemFailure::readOnlyFileSystem;
inline constexpr std::uint16_t notReady = systemFailure::notReady;
inline constexpr std::uint16_t generalFailure = systemFailure::generalFailure;
inline constexpr std::uint16_t tooManyEntries = 201;
inline constexpr std::uint16_t interrupted = systemFailure::interrupted;

// All of them, in order, as the README and the manual page list them.
inline constexpr std::uint16_t all[] = {
    fileNotFound,      pathNotFound,      tooManyOpenFiles, accessDenied,
    sharingViolation,  unknownOption,     diskFull,         fileNotOpen,
    notOpenForReading, notOpenForWriting, malformedNumber,  readOnlyFileSystem,
    notReady,          generalFailure,    tooManyEntries,   interrupted,
};
} // namespace failure

} // namespace zyl
