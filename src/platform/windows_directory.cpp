// SPDX-License-Identifier: MIT
// The directory: making its entries durable (as far as Windows can), and
// listing them.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

namespace zyl {

using namespace windows;

// Windows has no call that makes a directory's entries durable. The new
// file's bytes went to the disk before the rename (FlushFileBuffers); the
// rename asks for write-through, which Windows promises only for a move
// done as a copy and a delete, not for a rename within one folder, so the
// new name may still be lost to a power cut, leaving the old table whole.
SystemError WindowsPlatform::openDirectory(const char*, Handle& handle)
{
    handle = -1;
    return {};
}

SystemError WindowsPlatform::syncDirectory(Handle)
{
    return {};
}

SystemError WindowsPlatform::closeDirectory(Handle)
{
    return {};
}

// Windows does not remove a directory that a process is in.
bool WindowsPlatform::currentDirectoryRemoved()
{
    return false;
}

SystemError WindowsPlatform::listDirectory(DirectoryVisitor& visitor)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? SystemError{} : errorOf(error);
    }
    do {
        char name[maxPath * 3];
        int length = WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name,
                                         nullptr, nullptr);
        if (length > 0)
            visitor.visit(name);
    } while (FindNextFileW(search, &found) != 0);
    DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? SystemError{} : errorOf(error);
}

} // namespace zyl
