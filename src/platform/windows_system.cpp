// SPDX-License-Identifier: MIT
// What the Windows parts share: UTF-16 names and the paths they are joined
// into, the table of open files and folders, the facts of an open handle,
// and the one write to a handle.
#include "platform/windows_system.h"

#include <array>
#include <cstring>
#include <cwchar>

namespace zyl::windows {

namespace {

constexpr Handle firstHandle = 3;
std::array<HANDLE, 32> openFiles{};

// A folder opened for the names in it: its handle, for its own facts, and
// its full path, which every call on a name in it starts from.
struct OpenFolder {
    HANDLE handle = nullptr;
    wchar_t path[maxPath] = {};
};
constexpr Handle firstFolder = firstHandle + static_cast<Handle>(openFiles.size());
std::array<OpenFolder, 8> openFolders{};

OpenFolder* openFolderOf(Handle handle)
{
    auto i = static_cast<std::size_t>(handle - firstFolder);
    return handle >= firstFolder && i < openFolders.size() ? &openFolders[i] : nullptr;
}

// Converts into room units; a name that does not fit is too long, one
// that does not convert is no name.
SystemError convert(const char* name, wchar_t* into, std::size_t room)
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, into,
                            static_cast<int>(room)) > 0)
        return {};
    bool tooLong = GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    return errorOf(tooLong ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_NAME);
}

// A path from the root or a drive, which no folder is put before.
bool isFullPath(const char* name)
{
    auto letter = static_cast<unsigned char>(name[0] | 0x20);
    bool drive = letter >= 'a' && letter <= 'z' && name[1] == ':';
    return name[0] == '\\' || name[0] == '/' || drive;
}

std::uint64_t joined(DWORD high, DWORD low)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

SystemError wide(const char* name, wchar_t (&into)[maxPath])
{
    return convert(name, into, maxPath);
}

SystemError pathOf(Handle at, const char* name, wchar_t (&into)[maxPath])
{
    if (at == currentDirectory || isFullPath(name))
        return wide(name, into);
    const wchar_t* folder = folderOf(at);
    if (folder == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    std::size_t length = wcsnlen(folder, maxPath - 1);
    wmemcpy(into, folder, length);
    into[length] = L'\0';
    if (std::strcmp(name, ".") == 0)
        return {};
    if (length > 0 && into[length - 1] != L'\\' && into[length - 1] != L'/')
        into[length++] = L'\\';
    if (length >= maxPath - 1)
        return errorOf(ERROR_FILENAME_EXCED_RANGE);
    return convert(name, into + length, maxPath - length);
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

SystemError rememberFolder(HANDLE folder, const wchar_t* path, Handle& handle)
{
    for (std::size_t i = 0; i < openFolders.size(); ++i) {
        OpenFolder& slot = openFolders[i];
        if (slot.handle == nullptr) {
            std::size_t length = wcsnlen(path, maxPath - 1);
            wmemcpy(slot.path, path, length);
            slot.path[length] = L'\0';
            slot.handle = folder;
            handle = static_cast<Handle>(i) + firstFolder;
            return {};
        }
    }
    CloseHandle(folder);
    return errorOf(ERROR_TOO_MANY_OPEN_FILES);
}

HANDLE fileOf(Handle handle)
{
    if (OpenFolder* folder = openFolderOf(handle))
        return folder->handle;
    auto i = static_cast<std::size_t>(handle - firstHandle);
    return handle >= firstHandle && i < openFiles.size() ? openFiles[i] : nullptr;
}

const wchar_t* folderOf(Handle handle)
{
    OpenFolder* folder = openFolderOf(handle);
    return folder != nullptr && folder->handle != nullptr ? folder->path : nullptr;
}

void forget(Handle handle)
{
    if (OpenFolder* folder = openFolderOf(handle))
        folder->handle = nullptr;
    else
        openFiles[static_cast<std::size_t>(handle - firstHandle)] = nullptr;
}

// Windows has no permission bits: a read-only file reads as one nobody may
// write. Nor does this record keep the time of the entry's last change, so
// the last write stands for it.
SystemError factsOf(HANDLE file, FileFacts& facts)
{
    facts = FileFacts{};
    SetLastError(NO_ERROR);
    DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
            return lastError();
        facts.kind = type == FILE_TYPE_PIPE ? FileKind::pipe : FileKind::other;
        return {};
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file, &information) == 0)
        return lastError();
    DWORD attributes = information.dwFileAttributes;
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.kind = folder ? FileKind::directory : FileKind::regular;
    facts.permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    facts.attributes = attributes & keptAttributes;
    facts.device = information.dwVolumeSerialNumber;
    facts.file = joined(information.nFileIndexHigh, information.nFileIndexLow);
    facts.size = joined(information.nFileSizeHigh, information.nFileSizeLow);
    facts.modified = joined(information.ftLastWriteTime.dwHighDateTime,
                            information.ftLastWriteTime.dwLowDateTime);
    facts.changed = facts.modified;
    facts.names = information.nNumberOfLinks;
    return {};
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
