// SPDX-License-Identifier: MIT
#pragma once

// What the parts of the Windows platform share: names in UTF-16, the table
// of open files, the one mapping of Windows' errors onto the program's
// codes, the standard streams and the console event handler.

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

// A standard stream's handle, or nullptr where there is none.
HANDLE streamOf(Stream stream);

// The console mode at the start: asks the console to take the terminal's
// clearing sequence, and gives the old mode back at the end.
void takeTerminalSequences();
void restoreOutputMode();

// Ends the run on Ctrl+C, Ctrl+Break and the window or session closing.
BOOL WINAPI onConsoleEvent(DWORD event);

} // namespace zyl::windows
