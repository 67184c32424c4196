// SPDX-License-Identifier: MIT
#include "platform/windows_system.h"
#include "platform/system_platform.h"

#include <array>
#include <cstring>
#include <cwchar>

namespace zyl {

namespace windows {

namespace {

enum class Denial : std::uint8_t { noFile, momentary, lasting };

// A file that is there and neither read-only nor a directory refuses access
// only while another program has it open without letting it be deleted or
// replaced, or while it is being deleted (then not even its attributes can
// be read).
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

// The files, then the folders.
constexpr Handle firstHandle = 3;
constexpr std::size_t fileSlots = 32;
std::array<HANDLE, fileSlots + 8> opened{};
wchar_t folderPaths[opened.size() - fileSlots][longestPath];

std::size_t slotOf(Handle handle)
{
    return static_cast<std::size_t>(handle - firstHandle);
}

SystemError convert(const char* name, wchar_t* into, std::size_t room)
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, into, static_cast<int>(room)) >
        0)
        return {};
    bool tooLong = GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    return errorOf(tooLong ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_NAME);
}

bool isFullPath(const char* name)
{
    auto letter = static_cast<unsigned char>(name[0] | 0x20);
    bool drive = letter >= 'a' && letter <= 'z' && name[1] == ':';
    return name[0] == '\\' || name[0] == '/' || drive;
}

} // namespace

SystemError errorOf(DWORD error)
{
    using namespace failure;
    const auto native = static_cast<int>(error);
    switch (error) {
    case ERROR_SUCCESS:
        return {};
    case ERROR_FILE_NOT_FOUND:
        return {fileNotFound, native};
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
        return {pathNotFound, native};
    case ERROR_TOO_MANY_OPEN_FILES:
        return {tooManyOpenFiles, native};
    case ERROR_ACCESS_DENIED:
        return {accessDenied, native};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return {sharingViolation, native};
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return {generalFailure, native, SystemError::Condition::nameTaken};
    case ERROR_WRITE_PROTECT:
        return {readOnlyFileSystem, native};
    case ERROR_NOT_READY:
        return {notReady, native};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return {diskFull, native};
    default:
        return {generalFailure, native};
    }
}

SystemError busyAware(DWORD error, const wchar_t* path, const wchar_t* other)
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

SystemError pathOf(Handle at, const char* name, wchar_t (&into)[longestPath])
{
    if (at == currentDirectory || isFullPath(name))
        return convert(name, into, longestPath);
    const wchar_t* folder = folderOf(at);
    if (folder == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    std::size_t length = wcsnlen(folder, longestPath - 1);
    wmemcpy(into, folder, length);
    into[length] = L'\0';
    if (std::strcmp(name, ".") == 0)
        return {};
    if (length > 0 && into[length - 1] != L'\\' && into[length - 1] != L'/')
        into[length++] = L'\\';
    if (length >= longestPath - 1)
        return errorOf(ERROR_FILENAME_EXCED_RANGE);
    return convert(name, into + length, longestPath - length);
}

SystemError remember(HANDLE file, Handle& handle, const wchar_t* folder)
{
    std::size_t first = folder == nullptr ? 0 : fileSlots;
    for (std::size_t i = first; i < (folder == nullptr ? fileSlots : opened.size()); ++i) {
        if (opened[i] != nullptr)
            continue;
        opened[i] = file;
        handle = firstHandle + static_cast<Handle>(i);
        if (folder != nullptr) {
            std::size_t length = wcsnlen(folder, longestPath - 1);
            wmemcpy(folderPaths[i - fileSlots], folder, length);
            folderPaths[i - fileSlots][length] = L'\0';
        }
        return {};
    }
    CloseHandle(file);
    return errorOf(ERROR_TOO_MANY_OPEN_FILES);
}

HANDLE fileOf(Handle handle)
{
    return handle >= firstHandle && slotOf(handle) < opened.size() ? opened[slotOf(handle)]
                                                                   : nullptr;
}

const wchar_t* folderOf(Handle handle)
{
    bool folder = fileOf(handle) != nullptr && slotOf(handle) >= fileSlots;
    return folder ? folderPaths[slotOf(handle) - fileSlots] : nullptr;
}

// A pipe or a device (CON, NUL) tells no more than its kind. Windows has no
// permission bits: a read-only file reads as one nobody may write.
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
    facts.fileId =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    facts.linkCount = information.nNumberOfLinks;
    return {};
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

} // namespace windows

using namespace windows;

// In UTF-8, without the line end the system puts after them.
std::string_view SystemPlatform::describeError(SystemError error)
{
    static wchar_t words[512];
    static char text[sizeof words * 3 / sizeof(wchar_t)];
    // The message tables are loaded as the words are asked for.
    HandlerKeptOut kept;
    // The program's own refusals in the words of Windows' nearest errors.
    auto native = static_cast<DWORD>(error.native());
    if (error.is(SystemError::Condition::tooManyLinks))
        native = ERROR_CANT_RESOLVE_FILENAME;
    if (error.is(SystemError::Condition::nameTooLong))
        native = ERROR_FILENAME_EXCED_RANGE;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, native,
                       0, words, sizeof words / sizeof(wchar_t), nullptr);
    int size = length == 0 ? 0
                           : WideCharToMultiByte(CP_UTF8, 0, words, static_cast<int>(length), text,
                                                 sizeof text, nullptr, nullptr);
    if (size <= 0)
        return "unknown error";
    std::string_view said(text, static_cast<std::size_t>(size));
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
        said.remove_suffix(1);
    return said;
}

SystemError SystemPlatform::close(Handle handle)
{
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return errorOf(ERROR_INVALID_HANDLE);
    opened[slotOf(handle)] = nullptr;
    return CloseHandle(file) != 0 ? SystemError{} : lastError();
}

std::uint64_t SystemPlatform::monotonicMilliseconds()
{
    return GetTickCount64();
}

void SystemPlatform::sleepMilliseconds(unsigned milliseconds)
{
    Sleep(milliseconds);
}

} // namespace zyl
