// SPDX-License-Identifier: MIT
// The one mapping of Windows errors onto the program's codes, the errors
// that another program causes for a moment, and their words.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

namespace zyl {

namespace windows {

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

SystemError lastError()
{
    return errorOf(GetLastError());
}

namespace {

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

} // namespace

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

} // namespace windows

// Windows' own words for the error, in UTF-8, without the line end the
// system puts after them.
std::string_view WindowsPlatform::describeError(SystemError error)
{
    static wchar_t words[512];
    static char text[sizeof words * 3 / sizeof(wchar_t)];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(error.native()), 0, words,
                                  sizeof words / sizeof(wchar_t), nullptr);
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

} // namespace zyl
