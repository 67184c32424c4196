// SPDX-License-Identifier: MIT
// Files and folders: the facts of a name or of an open file, opening and
// creating, the marks a replacement keeps, read, write, flush and close;
// opening a folder for the names in it, renaming, removing and listing.
#include "platform/system_platform.h"
#include "platform/windows_system.h"

#include <cwchar>

namespace zyl {

using namespace windows;

namespace {

constexpr DWORD everyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file on a disk, or with pipeAllowed also a pipe, for reading; a
// device (CON, NUL, COM1) is refused unread.
SystemError openToRead(const wchar_t* path, bool pipeAllowed, Handle& handle)
{
    // A directory does not open without backup semantics: access denied.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return busyAware(GetLastError(), path);
    DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK && !(pipeAllowed && type == FILE_TYPE_PIPE)) {
        CloseHandle(file);
        return SystemError::notRegularFile();
    }
    return remember(file, handle);
}

// Others may delete the new file, so that the console handler can remove
// it while it is still open. It is marked for a backup to take, as any
// changed file is.
SystemError createNew(const wchar_t* path, Handle& handle)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_ARCHIVE, nullptr);
    // A name still taken by a file being deleted answers access denied.
    if (file == INVALID_HANDLE_VALUE)
        return busyAware(GetLastError(), path);
    if (SystemError error = remember(file, handle)) {
        DeleteFileW(path);
        return error;
    }
    return {};
}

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

// Opened for its attributes alone, which no other program's sharing keeps
// out; a link is followed, so that the look tells of the file it leads
// to. A file being deleted refuses even this, for a moment.
SystemError SystemPlatform::look(Handle at, const char* name, FileFacts& facts)
{
    HandlerKeptOut kept;
    wchar_t path[maxPath];
    if (SystemError error = pathOf(at, name, path))
        return error;
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, everyShare, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return busyAware(GetLastError(), path);
    SystemError error = factsOf(file, facts);
    CloseHandle(file);
    return error;
}

// No look answers a link here, so none is read.
SystemError SystemPlatform::readLink(Handle, const char*, FileFacts&, std::span<char> target)
{
    if (!target.empty())
        target[0] = '\0';
    return errorOf(ERROR_NOT_SUPPORTED);
}

// Windows has no permission bits to give a new file: it takes what the
// folder gives every new file, as the old table did.
SystemError SystemPlatform::open(Handle at, const char* name, Access access,
                                 unsigned /*permissions*/, Handle& handle)
{
    HandlerKeptOut kept;
    wchar_t path[maxPath];
    if (SystemError error = pathOf(at, name, path))
        return error;
    if (access == Access::createNew)
        return createNew(path, handle);
    return openToRead(path, access == Access::readWaiting, handle);
}

// A file whose read-only attribute is set refuses to be rewritten.
SystemError SystemPlatform::mayWrite(Handle at, const char* name)
{
    HandlerKeptOut kept;
    wchar_t path[maxPath];
    if (SystemError error = pathOf(at, name, path))
        return error;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? errorOf(ERROR_ACCESS_DENIED)
                                                       : SystemError{};
}

SystemError SystemPlatform::facts(Handle handle, FileFacts& facts)
{
    if (handle == currentDirectory)
        return look(currentDirectory, ".", facts);
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    return factsOf(file, facts);
}

// The marks of the model that a replacement keeps, and the archive mark;
// there are no permission bits to give, and no run gives a file away.
SystemError SystemPlatform::giveFacts(Handle handle, const FileFacts& model, Give /*give*/)
{
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    // Times of 0 are left as they are.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (model.attributes & keptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    if (SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) == 0)
        return lastError();
    return {};
}

SystemError SystemPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
{
    got = 0;
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    DWORD n = 0;
    if (ReadFile(file, into.data(), transferSize(into.size()), &n, nullptr) == 0) {
        DWORD error = GetLastError();
        // The other end of a pipe has closed: the data has ended.
        return error == ERROR_BROKEN_PIPE ? SystemError{} : errorOf(error);
    }
    got = n;
    return {};
}

SystemError SystemPlatform::write(Handle handle, std::span<const std::uint8_t> bytes,
                                  std::size_t& put)
{
    return writeTo(fileOf(handle), bytes, put);
}

// Windows has no call that makes a folder's entries durable. The new
// file's bytes went to the disk before the rename (FlushFileBuffers); the
// rename asks for write-through, which Windows promises only for a move
// done as a copy and a delete, not for a rename within one folder, so the
// new name may still be lost to a power cut, leaving the old table whole.
SystemError SystemPlatform::sync(Handle handle)
{
    if (handle == currentDirectory || folderOf(handle) != nullptr)
        return {};
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    return FlushFileBuffers(file) != 0 ? SystemError{} : lastError();
}

SystemError SystemPlatform::close(Handle handle)
{
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    forget(handle);
    return CloseHandle(file) != 0 ? SystemError{} : lastError();
}

// The folder is kept by its full path, which the names in it are joined
// with, and by a handle for its own facts. The handle lets others rename
// or remove the folder, as a process standing in it would.
SystemError SystemPlatform::openDirectory(Handle at, const char* path, Handle& directory)
{
    HandlerKeptOut kept;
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

SystemError SystemPlatform::rename(Handle at, const char* from, const char* to)
{
    HandlerKeptOut kept;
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

SystemError SystemPlatform::remove(Handle at, const char* name)
{
    HandlerKeptOut kept;
    wchar_t path[maxPath];
    if (SystemError error = pathOf(at, name, path))
        return error;
    return DeleteFileW(path) != 0 ? SystemError{} : busyAware(GetLastError(), path);
}

SystemError SystemPlatform::list(Handle directory, DirectoryVisitor& visitor)
{
    HandlerKeptOut kept;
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
