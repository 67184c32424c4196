// SPDX-License-Identifier: MIT
#include "platform/system_platform.h"
#include "platform/windows_system.h"

#include <cwchar>

namespace zyl {

using namespace windows;

namespace {

constexpr DWORD everyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

SystemError resultOf(BOOL done)
{
    return done != 0 ? SystemError{} : lastError();
}

} // namespace

// Opened for its attributes alone, which no other program's sharing keeps
// out; a link is followed. A file being deleted refuses even this, for a
// moment.
SystemError SystemPlatform::lstat(Handle at, const char* name, FileFacts& facts)
{
    NamePath path(at, name);
    if (path.error)
        return path.error;
    HANDLE file = CreateFileW(path.wide, FILE_READ_ATTRIBUTES, everyShare, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return busyAware(GetLastError(), path.wide);
    SystemError error = factsOf(file, facts);
    CloseHandle(file);
    return error;
}

// lstat never answers a link here.
SystemError SystemPlatform::readLink(Handle, const char*, FileFacts&, std::span<char> target)
{
    if (!target.empty())
        target[0] = '\0';
    return errorOf(ERROR_NOT_SUPPORTED);
}

// A new file takes what the folder gives every new file; FILE_SHARE_DELETE
// lets the console handler remove it while it is open. An existing file is
// read from a disk, or with readWaitingForWriter also from a pipe; a
// directory does not open without backup semantics (access denied), a
// device (CON, NUL, COM1) is refused unread.
SystemError SystemPlatform::open(Handle at, const char* name, Access access,
                                 unsigned /*permissions*/, Handle& handle)
{
    NamePath path(at, name);
    if (path.error)
        return path.error;
    const bool create = access == Access::createNew;
    HANDLE file = create ? CreateFileW(path.wide, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr)
                         : CreateFileW(path.wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A name still taken by a file being deleted answers access denied.
    if (file == INVALID_HANDLE_VALUE)
        return busyAware(GetLastError(), path.wide);
    DWORD type = GetFileType(file);
    if (!create && type != FILE_TYPE_DISK &&
        !(access == Access::readWaitingForWriter && type == FILE_TYPE_PIPE)) {
        CloseHandle(file);
        return SystemError::notRegularFile();
    }
    SystemError error = remember(file, handle);
    if (error && create)
        DeleteFileW(path.wide);
    return error;
}

SystemError SystemPlatform::mayWrite(Handle at, const char* name)
{
    NamePath path(at, name);
    if (path.error)
        return path.error;
    DWORD attributes = GetFileAttributesW(path.wide);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? errorOf(ERROR_ACCESS_DENIED)
                                                       : SystemError{};
}

// Kept by its full path, which the names in it are joined with, and by a
// handle for its facts, which lets others rename or remove the folder.
SystemError SystemPlatform::openDirectory(Handle at, const char* path, Handle& directory)
{
    directory = noHandle;
    NamePath given(at, path);
    if (given.error)
        return given.error;
    wchar_t full[longestPath];
    DWORD length = GetFullPathNameW(given.wide, longestPath, full, nullptr);
    if (length == 0 || length >= longestPath)
        return length == 0 ? lastError() : errorOf(ERROR_FILENAME_EXCED_RANGE);
    HANDLE folder = CreateFileW(full, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, everyShare,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
    return remember(folder, directory, full);
}

// The entry replaced keeps its name as the folder spells it: Windows finds
// a name in any case, and would give the new file the case asked for.
SystemError SystemPlatform::rename(Handle at, const char* from, const char* to,
                                   ExistingName existing)
{
    NamePath source(at, from);
    NamePath target(at, to);
    if (source.error || target.error)
        return source.error ? source.error : target.error;
    const bool replace = existing == ExistingName::replaced;
    WIN32_FIND_DATAW found;
    HANDLE search = replace ? FindFirstFileW(target.wide, &found) : INVALID_HANDLE_VALUE;
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        std::size_t start = wcsnlen(target.wide, longestPath - 1);
        while (start > 0 && wcschr(L"\\/:", target.wide[start - 1]) == nullptr)
            --start;
        std::size_t length = wcsnlen(found.cFileName, MAX_PATH);
        if (start + length < longestPath) {
            wmemcpy(target.wide + start, found.cFileName, length);
            target.wide[start + length] = L'\0';
        }
    }
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(source.wide, target.wide, flags) == 0)
        return busyAware(GetLastError(), source.wide, target.wide);
    return {};
}

SystemError SystemPlatform::remove(Handle at, const char* name)
{
    NamePath path(at, name);
    if (path.error)
        return path.error;
    return DeleteFileW(path.wide) != 0 ? SystemError{} : busyAware(GetLastError(), path.wide);
}

SystemError SystemPlatform::list(Handle directory, DirectoryVisitor& visitor)
{
    NamePath pattern(directory, "*");
    if (pattern.error)
        return pattern.error;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.wide, &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? SystemError{} : errorOf(error);
    }
    do {
        char name[longestPath];
        if (WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, nullptr,
                                nullptr) > 0)
            visitor.visit(name);
    } while (FindNextFileW(search, &found) != 0);
    DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? SystemError{} : errorOf(error);
}

SystemError SystemPlatform::fstat(Handle handle, FileFacts& facts)
{
    if (handle == currentDirectory)
        return lstat(currentDirectory, ".", facts);
    HANDLE file = fileOf(handle);
    return file != nullptr ? factsOf(file, facts) : errorOf(ERROR_INVALID_HANDLE);
}

// No permission bits to give, and no run here gives a file away. Times of
// 0 are left as they are.
SystemError SystemPlatform::setPermissions(Handle handle, const FileFacts& model, Give /*give*/)
{
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (model.attributes & keptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    return resultOf(
        SetFileInformationByHandle(fileOf(handle), FileBasicInfo, &basic, sizeof basic));
}

SystemError SystemPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
{
    got = 0;
    DWORD n = 0;
    if (ReadFile(fileOf(handle), into.data(), transferSize(into.size()), &n, nullptr) == 0) {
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

// Windows cannot sync a folder's entries, and promises MOVEFILE_WRITE_THROUGH
// only for a move done as a copy and a delete: a power cut may still lose
// the new name, leaving the old table whole.
SystemError SystemPlatform::sync(Handle handle)
{
    if (handle == currentDirectory || folderOf(handle) != nullptr)
        return {};
    return resultOf(FlushFileBuffers(fileOf(handle)));
}

} // namespace zyl
