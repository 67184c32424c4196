// SPDX-License-Identifier: MIT
// The file calls: the facts of a name or of an open file, opening and
// creating, the marks a replacement keeps, read, write, flush and close.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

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

} // namespace

// Opened for its attributes alone, which no other program's sharing keeps
// out; a link is followed, so that the look tells of the file it leads
// to. A file being deleted refuses even this, for a moment.
SystemError WindowsPlatform::look(Handle at, const char* name, FileFacts& facts)
{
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
SystemError WindowsPlatform::readLink(Handle, const char*, FileFacts&, std::span<char> target)
{
    if (!target.empty())
        target[0] = '\0';
    return errorOf(ERROR_NOT_SUPPORTED);
}

// Windows has no permission bits to give a new file: it takes what the
// folder gives every new file, as the old table did.
SystemError WindowsPlatform::open(Handle at, const char* name, Access access,
                                  unsigned /*permissions*/, Handle& handle)
{
    wchar_t path[maxPath];
    if (SystemError error = pathOf(at, name, path))
        return error;
    if (access == Access::createNew)
        return createNew(path, handle);
    return openToRead(path, access == Access::readWaiting, handle);
}

// A file whose read-only attribute is set refuses to be rewritten.
SystemError WindowsPlatform::mayWrite(Handle at, const char* name)
{
    wchar_t path[maxPath];
    if (SystemError error = pathOf(at, name, path))
        return error;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? errorOf(ERROR_ACCESS_DENIED)
                                                       : SystemError{};
}

SystemError WindowsPlatform::facts(Handle handle, FileFacts& facts)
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
SystemError WindowsPlatform::giveFacts(Handle handle, const FileFacts& model, Give /*give*/)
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

SystemError WindowsPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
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

SystemError WindowsPlatform::write(Handle handle, std::span<const std::uint8_t> bytes,
                                   std::size_t& put)
{
    return writeTo(fileOf(handle), bytes, put);
}

// Windows has no call that makes a folder's entries durable. The new
// file's bytes went to the disk before the rename (FlushFileBuffers); the
// rename asks for write-through, which Windows promises only for a move
// done as a copy and a delete, not for a rename within one folder, so the
// new name may still be lost to a power cut, leaving the old table whole.
SystemError WindowsPlatform::sync(Handle handle)
{
    if (handle == currentDirectory || folderOf(handle) != nullptr)
        return {};
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    return FlushFileBuffers(file) != 0 ? SystemError{} : lastError();
}

SystemError WindowsPlatform::close(Handle handle)
{
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    forget(handle);
    return CloseHandle(file) != 0 ? SystemError{} : lastError();
}

} // namespace zyl
