// SPDX-License-Identifier: MIT
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

namespace zyl {

using namespace windows;

// Windows has no call that makes a directory's entries durable. The new
// file's bytes went to the disk before the rename (FlushFileBuffers); the
// rename asks for write-through, which Windows promises only for a move
// done as a copy and a delete, not for a rename within one folder, so the
// new name may still be lost to a power cut, leaving the old table whole.
SystemError WindowsPlatform::syncDirectory()
{
    return {};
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

// A file opened with no sharing but for deletion is Windows's own lock: no
// other process can open it until this one closes it. It is deleted when the
// handle closes, also when the process is ended by force; the run that holds
// it may delete it before, as on other systems, and it is gone once closed.
SystemError WindowsPlatform::tryLock(const char* name, Handle& handle)
{
    wchar_t path[maxPath];
    if (SystemError error = wide(name, path))
        return error;
    for (int attempt = 0;; ++attempt) {
        HANDLE file =
            CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return remember(file, handle);
        DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return {systemFailure::generalFailure, static_cast<int>(error),
                    SystemError::Condition::lockHeld};
        // The file of a run that is just ending may be on its way out.
        if (error != ERROR_ACCESS_DENIED || attempt == 3)
            return errorOf(error);
        Sleep(1);
    }
}

SystemError WindowsPlatform::unlock(Handle handle)
{
    return close(handle);
}

} // namespace zyl
