// SPDX-License-Identifier: MIT
// What the Windows parts share: UTF-16 names, the table of open files, and
// the one write to a handle.
#include "platform/windows_system.h"

#include <array>

namespace zyl::windows {

namespace {

constexpr Handle firstHandle = 3;
std::array<HANDLE, 32> openFiles{};

} // namespace

SystemError wide(const char* name, wchar_t (&into)[maxPath])
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, into, maxPath) > 0)
        return {};
    return errorOf(ERROR_INVALID_NAME);
}

SystemError remember(HANDLE file, Handle& handle)
{
    for (std::size_t i = 0; i < openFiles.size(); ++i) {
        if (openFiles[i] == nullptr) {
            openFiles[i] = file;
            handle = static_cast<Handle>(i) + firstHandle;
            return {};
        }
    }
    CloseHandle(file);
    return errorOf(ERROR_TOO_MANY_OPEN_FILES);
}

HANDLE fileOf(Handle handle)
{
    auto i = static_cast<std::size_t>(handle - firstHandle);
    return handle >= firstHandle && i < openFiles.size() ? openFiles[i] : nullptr;
}

void forget(Handle handle)
{
    openFiles[static_cast<std::size_t>(handle - firstHandle)] = nullptr;
}

DWORD transferSize(std::size_t size)
{
    return size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
}

SystemError writeTo(HANDLE handle, std::span<const std::uint8_t> bytes, std::size_t& put)
{
    put = 0;
    if (handle == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    DWORD n = 0;
    if (WriteFile(handle, bytes.data(), transferSize(bytes.size()), &n, nullptr) == 0)
        return lastError();
    put = n;
    return {};
}

} // namespace zyl::windows
