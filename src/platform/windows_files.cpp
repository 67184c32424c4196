// SPDX-License-Identifier: MIT
// The file calls: open, create, inspect, read, write, flush, close, rename,
// remove.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

#include <cstdint>
#include <cstring>

namespace zyl {

using namespace windows;

namespace {

// The name of the entry as the directory has it, which may differ in case
// from the one asked for; the name asked for when there is none.
void actualName(const wchar_t* name, wchar_t (&into)[maxPath])
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(name, &found);
    const wchar_t* chosen = name;
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        chosen = found.cFileName;
    }
    std::size_t length = wcsnlen(chosen, maxPath - 1);
    std::memcpy(into, chosen, length * sizeof(wchar_t));
    into[length] = L'\0';
}

// The marks a replacement keeps. A read-only table is never replaced; the
// archive mark is set, as the replacement is a changed file that a backup
// must take again.
constexpr DWORD keptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A file whose read-only attribute is set refuses to be rewritten.
FileFacts factsOf(DWORD attributes)
{
    bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    FileFacts facts;
    facts.permissions = readOnly ? 0444 : 0666;
    facts.writeError = readOnly ? errorOf(ERROR_ACCESS_DENIED) : SystemError{};
    facts.attributes = attributes;
    return facts;
}

enum class Denial : std::uint8_t { noFile, momentary, lasting };

// Why a file may refuse access. A file that is there and neither read-only
// nor a directory refuses it only while another program has it open
// without letting it be deleted or replaced, or while it is being deleted
// (then not even its attributes can be read).
Denial denialOf(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED)
            return Denial::momentary;
        return error == ERROR_FILE_NOT_FOUND ? Denial::noFile : Denial::lasting;
    }
    bool refuses = (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0;
    return refuses ? Denial::lasting : Denial::momentary;
}

// The error of a call on the files, marked as busy for a moment where
// another program may be what keeps it out.
SystemError busyAware(DWORD error, const wchar_t* path, const wchar_t* other = nullptr)
{
    SystemError said = errorOf(error);
    bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    if (error == ERROR_ACCESS_DENIED) {
        Denial first = denialOf(path);
        Denial second = other != nullptr ? denialOf(other) : Denial::noFile;
        busy = first != Denial::lasting && second != Denial::lasting &&
            (first == Denial::momentary || second == Denial::momentary);
    }
    return busy ? SystemError(said.code(), said.native(), SystemError::Condition::busyForAMoment)
                : said;
}

// Opens a file on a disk, or with pipeAllowed also a pipe, for reading; a
// device (CON, NUL, COM1) is refused unread.
SystemError openOfKind(const char* name, bool pipeAllowed, Handle& handle)
{
    wchar_t path[maxPath];
    if (SystemError error = wide(name, path))
        return error;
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

// The attributes of a name, with the name in UTF-16 for the next call.
SystemError attributesOf(const char* name, wchar_t (&path)[maxPath], DWORD& attributes)
{
    if (SystemError error = wide(name, path))
        return error;
    attributes = GetFileAttributesW(path);
    return attributes == INVALID_FILE_ATTRIBUTES ? lastError() : SystemError{};
}

} // namespace

SystemError WindowsPlatform::openForReading(const char* name, Handle& handle)
{
    return openOfKind(name, false, handle);
}

SystemError WindowsPlatform::openForReadingOrPipe(const char* name, Handle& handle)
{
    return openOfKind(name, true, handle);
}

SystemError WindowsPlatform::createExclusive(const char* name, const FileFacts* model,
                                             Handle& handle)
{
    // Windows has no permission bits or owner to pass on: the new file takes
    // what the directory gives every new file, as the old table did, and
    // the old file's marks, set before it takes the old one's name.
    wchar_t path[maxPath];
    if (SystemError error = wide(name, path))
        return error;
    // Others may delete it, so that the console handler can remove it while
    // it is still open.
    DWORD kept = model != nullptr ? model->attributes & keptAttributes : 0;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              kept | FILE_ATTRIBUTE_ARCHIVE, nullptr);
    // A name still taken by a file being deleted answers access denied.
    if (file == INVALID_HANDLE_VALUE)
        return busyAware(GetLastError(), path);
    if (SystemError error = remember(file, handle)) {
        DeleteFileW(path);
        return error;
    }
    return {};
}

SystemError WindowsPlatform::inspect(const char* name, FileFacts& facts)
{
    wchar_t path[maxPath];
    DWORD attributes = 0;
    if (SystemError error = attributesOf(name, path, attributes))
        return error;
    facts = factsOf(attributes);
    return {};
}

SystemError WindowsPlatform::inspectOpen(Handle handle, const char*, FileFacts& facts)
{
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file, &information) == 0)
        return lastError();
    facts = factsOf(information.dwFileAttributes);
    return {};
}

// The table is replaced under its own name here; a link to it is rare on
// Windows and is replaced as any file is.
SystemError WindowsPlatform::resolveLinks(const char* name, std::span<char> path)
{
    std::size_t length = std::strlen(name);
    if (length >= path.size())
        return errorOf(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(path.data(), name, length + 1);
    return {};
}

SystemError WindowsPlatform::identifyOpen(Handle handle, FileIdentity& identity)
{
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    identity = FileIdentity{};
    // A pipe has no file information to give.
    if (GetFileType(file) != FILE_TYPE_DISK)
        return {};
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file, &information) == 0)
        return lastError();
    auto joined = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    identity.device = information.dwVolumeSerialNumber;
    identity.file = joined(information.nFileIndexHigh, information.nFileIndexLow);
    identity.size = joined(information.nFileSizeHigh, information.nFileSizeLow);
    identity.modified = joined(information.ftLastWriteTime.dwHighDateTime,
                               information.ftLastWriteTime.dwLowDateTime);
    identity.regular = true;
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

SystemError WindowsPlatform::syncFile(Handle handle)
{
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

SystemError WindowsPlatform::rename(const char* from, const char* to)
{
    wchar_t source[maxPath];
    wchar_t wanted[maxPath];
    if (SystemError error = wide(from, source))
        return error;
    if (SystemError error = wide(to, wanted))
        return error;
    // The table keeps the name it has in the directory, case and all.
    wchar_t target[maxPath];
    actualName(wanted, target);
    if (MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return busyAware(GetLastError(), source, target);
    return {};
}

SystemError WindowsPlatform::remove(const char* name)
{
    wchar_t path[maxPath];
    if (SystemError error = wide(name, path))
        return error;
    return DeleteFileW(path) != 0 ? SystemError{} : lastError();
}

SystemError WindowsPlatform::removeRegularFile(const char* name)
{
    wchar_t path[maxPath];
    DWORD attributes = 0;
    if (SystemError error = attributesOf(name, path, attributes))
        return error;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return SystemError::notRegularFile();
    return DeleteFileW(path) != 0 ? SystemError{} : lastError();
}

} // namespace zyl
