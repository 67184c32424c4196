// SPDX-License-Identifier: MIT
#pragma once

// What the files of the Windows platform share (windows_system.cpp defines
// it, but for the handler's guard, which windows_console.cpp does).

#include "platform/platform.h"

#include <cstddef>
#include <span>
#include <windows.h>

namespace zyl::windows {

// A path as the system takes it, in UTF-16 units, its NUL included. The
// program is declared long-path aware, so that no \\?\ prefix is needed
// past 260 units where the system allows long paths.
constexpr std::size_t maxPath = longestPath;

SystemError errorOf(DWORD error);
SystemError lastError();
// The error of a call on the named files, marked busy for a moment where
// another program may be what keeps this one out for now; other is the
// second file of a rename.
SystemError busyAware(DWORD error, const wchar_t* path, const wchar_t* other = nullptr);

// The path of a name in the folder open under at: the folder's full path
// and the name joined; the name alone in the current folder, or where it
// is a full path itself. "." is the folder itself. A name that does not
// convert from UTF-8 cannot name a file: ERROR_INVALID_NAME.
SystemError pathOf(Handle at, const char* name, wchar_t (&into)[maxPath]);

// The open files and folders, by the small numbers the rest of the program
// knows them by; the first three numbers stand for nothing, as on other
// systems. A folder keeps its full path for the names in it.
SystemError remember(HANDLE file, Handle& handle);
SystemError rememberFolder(HANDLE folder, const wchar_t* path, Handle& handle);
HANDLE fileOf(Handle handle);
// The full path of an open folder; nullptr for any other handle.
const wchar_t* folderOf(Handle handle);
void forget(Handle handle);

// A pipe has no more to give than its kind; a device (CON, NUL) is of
// another kind.
SystemError factsOf(HANDLE file, FileFacts& facts);

// The marks a replacement keeps. A read-only table is never replaced; the
// archive mark is set, as the replacement is a changed file that a backup
// must take again.
constexpr DWORD keptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// One call moves at most this much; the callers go on with the rest.
DWORD transferSize(std::size_t size);
// Straight to the handle, never through a text mode that would turn the
// line end 13 10 into 13 13 10.
SystemError writeTo(HANDLE handle, std::span<const std::uint8_t> bytes, std::size_t& put);

// While the main thread is between these two, the console handler does
// not stop it: a file and its entry in the plan change together
// (deferInterrupts), or Windows converts a path for a call on a name under
// the heap's lock and the process's own, which the handler's calls take in
// turn. Nested, the outermost pair counts; on another thread they do
// nothing.
void keepHandlerOut();
void letHandlerIn();
class HandlerKeptOut {
public:
    HandlerKeptOut() { keepHandlerOut(); }
    ~HandlerKeptOut() { letHandlerIn(); }
    HandlerKeptOut(const HandlerKeptOut&) = delete;
    HandlerKeptOut& operator=(const HandlerKeptOut&) = delete;
};

// The path of a name for a call on it (pathOf), with the handler kept out
// while it lives.
struct NamePath {
    NamePath(Handle at, const char* name) : error(pathOf(at, name, wide)) {}
    HandlerKeptOut kept;
    wchar_t wide[maxPath];
    SystemError error;
};

} // namespace zyl::windows
