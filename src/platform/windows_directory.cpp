// SPDX-License-Identifier: MIT
// The folder calls: opening a folder for the names in it, renaming and
// removing a name, and listing them.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

#include <cwchar>

namespace zyl {

using namespace windows;

namespace {

// An entry that is replaced keeps its name as the folder spells it:
// Windows finds a name in any case, and would give the new file the case
// asked for.
void spellAsTheFolderDoes(wchar_t (&path)[maxPath])
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FindClose(search);
    std::size_t start = wcsnlen(path, maxPath - 1);
    while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/' &&
           path[start - 1] != L':')
        --start;
    std::size_t length = wcsnlen(found.cFileName, MAX_PATH);
    if (start + length >= maxPath)
        return;
    wmemcpy(path + start, found.cFileName, length);
    path[start + length] = L'\0';
}

} // namespace

// The folder is kept by its full path, which the names in it are joined
// with, and by a handle for its own facts. The handle lets others rename
// or remove the folder, as a process standing in it would.
SystemError WindowsPlatform::openDirectory(Handle at, const char* path, Handle& directory)
{
    directory = noHandle;
    wchar_t given[maxPath];
    if (SystemError error = pathOf(at, path, given))
        return error;
    wchar_t full[maxPath];
    DWORD length = GetFullPathNameW(given, maxPath, full, nullptr);
    if (length == 0)
        return lastError();
    if (length >= maxPath)
        return errorOf(ERROR_FILENAME_EXCED_RANGE);
    HANDLE folder = CreateFileW(full, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return lastError();
    FileFacts facts;
    SystemError error = factsOf(folder, facts);
    if (!error && facts.kind != FileKind::directory)
        error = errorOf(ERROR_DIRECTORY);
    if (error) {
        CloseHandle(folder);
        return error;
    }
    return rememberFolder(folder, full, directory);
}

SystemError WindowsPlatform::rename(Handle at, const char* from, const char* to)
{
    wchar_t source[maxPath];
    wchar_t target[maxPath];
    if (SystemError error = pathOf(at, from, source))
        return error;
    if (SystemError error = pathOf(at, to, target))
        return error;
    spellAsTheFolderDoes(target);
    if (MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return busyAware(GetLastError(), source, target);
    return {};
}

SystemError WindowsPlatform::remove(Handle at, const char* name)
{
    wchar_t path[maxPath];
    if (SystemError error = pathOf(at, name, path))
        return error;
    return DeleteFileW(path) != 0 ? SystemError{} : busyAware(GetLastError(), path);
}

SystemError WindowsPlatform::list(Handle directory, DirectoryVisitor& visitor)
{
    wchar_t pattern[maxPath];
    if (SystemError error = pathOf(directory, "*", pattern))
        return error;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? SystemError{} : errorOf(error);
    }
    do {
        char name[longestPath];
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
