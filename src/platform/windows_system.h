// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <span>
#include <windows.h>

namespace zyl::windows {

SystemError errorOf(DWORD error);
inline SystemError lastError()
{
    return errorOf(GetLastError());
}
// Marked busyForAMoment where another program may keep this one out for
// now; other is the second file of a rename.
SystemError busyAware(DWORD error, const wchar_t* path, const wchar_t* other = nullptr);

// The folder's full path and the name joined, in UTF-16; the name alone in
// the current folder or where it is a full path. The program is declared
// long-path aware, so no \\?\ prefix is needed past 260 units.
SystemError pathOf(Handle at, const char* name, wchar_t (&into)[longestPath]);

// The open files and folders, by small numbers from 3 on, as on other
// systems. A folder keeps its full path for the names in it.
SystemError remember(HANDLE file, Handle& handle, const wchar_t* folder = nullptr);
HANDLE fileOf(Handle handle);
// nullptr for a handle that is no folder.
const wchar_t* folderOf(Handle handle);

SystemError factsOf(HANDLE file, FileFacts& facts);

// A read-only table is never replaced; the archive mark is set, as a backup
// must take the replacement again.
constexpr DWORD keptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What one call moves at most; the callers go on with the rest.
inline DWORD transferSize(std::size_t size)
{
    return size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
}
// Never through a text mode that would turn 13 10 into 13 13 10.
SystemError writeTo(HANDLE handle, std::span<const std::uint8_t> bytes, std::size_t& put);

// While it lives the console handler does not stop the main thread, as
// between deferInterrupts and allowInterrupts: Windows converts a path under
// the heap's lock and the process's own, which the handler's calls take in
// turn.
class HandlerKeptOut {
public:
    HandlerKeptOut() { systemPlatform().deferInterrupts(); }
    ~HandlerKeptOut() { systemPlatform().allowInterrupts(); }
    HandlerKeptOut(const HandlerKeptOut&) = delete;
    HandlerKeptOut& operator=(const HandlerKeptOut&) = delete;
};

// pathOf, with the handler kept out while it lives.
struct NamePath {
    NamePath(Handle at, const char* name) : error(pathOf(at, name, wide)) {}
    HandlerKeptOut kept;
    wchar_t wide[longestPath];
    SystemError error;
};

} // namespace zyl::windows
