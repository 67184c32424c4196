// SPDX-License-Identifier: MIT
#pragma once

// What the parts of the Windows platform share: names in UTF-16, the table
// of open files, and the one mapping of Windows' errors onto the program's
// codes.

#include "platform/platform.h"

#include <cstddef>
#include <span>
#include <windows.h>

namespace zyl::windows {

constexpr std::size_t maxPath = 512;

// The program's code for a Windows error, the error kept for its words.
SystemError errorOf(DWORD error);
SystemError lastError();

// Converts a UTF-8 name for the system. A name that does not convert
// cannot name a file: every call answers ERROR_INVALID_NAME for it.
SystemError wide(const char* name, wchar_t (&into)[maxPath]);

// The open files, by the small numbers the rest of the program knows them
// by; the first three numbers stand for nothing, as on other systems.
SystemError remember(HANDLE file, Handle& handle);
HANDLE fileOf(Handle handle);
void forget(Handle handle);

// Straight to the handle, never through a text mode that would turn the
// line end 13 10 into 13 13 10.
SystemError writeTo(HANDLE handle, std::span<const std::uint8_t> bytes, std::size_t& put);

// One call moves at most this much; the callers go on with the rest.
DWORD transferSize(std::size_t size);

} // namespace zyl::windows
