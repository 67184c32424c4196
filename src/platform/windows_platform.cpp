// SPDX-License-Identifier: MIT
#include "platform/windows_platform.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <windows.h>

namespace zyl {

namespace {

constexpr std::size_t maxPath = 512;

// The open files, by the small numbers the rest of the program knows them
// by; the first three numbers stand for nothing, as on other systems.
constexpr Handle firstHandle = 3;
std::array<HANDLE, 32> openFiles{};

// The temporary file that the console handler must remove. The handler
// runs on a thread of its own; the guard keeps it from acting between the
// creation of the file and its arming, or its renaming and disarming.
SRWLOCK guard = SRWLOCK_INIT;
wchar_t pendingTemporary[maxPath];
bool temporaryArmed = false;

class Guarded {
public:
    Guarded() { AcquireSRWLockExclusive(&guard); }
    ~Guarded() { ReleaseSRWLockExclusive(&guard); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
};

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Held to the end: no file can be created or renamed after this.
        AcquireSRWLockExclusive(&guard);
        if (temporaryArmed)
            DeleteFileW(pendingTemporary);
        ExitProcess(255);
    default:
        return FALSE;
    }
}

// The system's error numbers as the rest of the program knows them.
int errorOf(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_READY:
        return ENXIO;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

int lastError()
{
    return errorOf(GetLastError());
}

// Names are UTF-8 on this side and UTF-16 for the system.
bool wide(const char* name, wchar_t (&into)[maxPath])
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, into, maxPath) > 0;
}

int remember(HANDLE file, Handle& handle)
{
    for (std::size_t i = 0; i < openFiles.size(); ++i) {
        if (openFiles[i] == nullptr) {
            openFiles[i] = file;
            handle = static_cast<Handle>(i) + firstHandle;
            return 0;
        }
    }
    CloseHandle(file);
    return EMFILE;
}

HANDLE fileOf(Handle handle)
{
    auto i = static_cast<std::size_t>(handle - firstHandle);
    return handle >= firstHandle && i < openFiles.size() ? openFiles[i] : nullptr;
}

void forget(Handle handle)
{
    openFiles[static_cast<std::size_t>(handle - firstHandle)] = nullptr;
}

// One call moves at most this much; the callers go on with the rest.
DWORD transferSize(std::size_t size)
{
    return size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
}

// Straight to the handle, never through a text mode that would turn the
// line end 13 10 into 13 13 10.
int writeTo(HANDLE handle, std::span<const std::uint8_t> bytes, std::size_t& put)
{
    put = 0;
    if (handle == nullptr)
        return EBADF;
    DWORD n = 0;
    if (WriteFile(handle, bytes.data(), transferSize(bytes.size()), &n, nullptr) == 0)
        return lastError();
    put = n;
    return 0;
}

HANDLE streamOf(Stream stream)
{
    HANDLE handle = GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && GetFileType(handle) == FILE_TYPE_CHAR &&
        GetConsoleMode(handle, &mode) != 0;
}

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

} // namespace

WindowsPlatform::WindowsPlatform()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // The clearing sequence of a terminal works on a console once asked for.
    HANDLE output = streamOf(Stream::output);
    DWORD mode = 0;
    if (isConsole(output) && GetConsoleMode(output, &mode) != 0)
        SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

WindowsPlatform::~WindowsPlatform()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

int WindowsPlatform::openForReading(const char* name, Handle& handle)
{
    wchar_t path[maxPath];
    if (!wide(name, path))
        return ENOENT;
    // A directory does not open without backup semantics: access denied.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    return remember(file, handle);
}

int WindowsPlatform::createTemporary(const char* name, const FileFacts*, Handle& handle)
{
    // Windows has no permission bits or owner to pass on: the new file takes
    // what the directory gives every new file, as the old table did.
    wchar_t path[maxPath];
    if (!wide(name, path))
        return ENAMETOOLONG;
    Guarded guarded;
    // Others may delete it, so that the console handler can remove it while
    // it is still open.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    if (int error = remember(file, handle); error != 0) {
        DeleteFileW(path);
        return error;
    }
    std::memcpy(pendingTemporary, path, sizeof path);
    temporaryArmed = true;
    return 0;
}

int WindowsPlatform::inspect(const char* name, FileFacts& facts)
{
    wchar_t path[maxPath];
    if (!wide(name, path))
        return ENOENT;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    facts = FileFacts{};
    facts.permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    // A file whose read-only attribute is set refuses to be rewritten.
    facts.writeError = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? EACCES : 0;
    return 0;
}

int WindowsPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
{
    got = 0;
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return EBADF;
    DWORD n = 0;
    if (ReadFile(file, into.data(), transferSize(into.size()), &n, nullptr) == 0) {
        DWORD error = GetLastError();
        // The other end of a pipe has closed: the data has ended.
        return error == ERROR_BROKEN_PIPE ? 0 : errorOf(error);
    }
    got = n;
    return 0;
}

int WindowsPlatform::write(Handle handle, std::span<const std::uint8_t> bytes, std::size_t& put)
{
    return writeTo(fileOf(handle), bytes, put);
}

int WindowsPlatform::syncFile(Handle handle)
{
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return EBADF;
    return FlushFileBuffers(file) != 0 ? 0 : lastError();
}

int WindowsPlatform::close(Handle handle)
{
    HANDLE file = fileOf(handle);
    if (file == nullptr)
        return EBADF;
    forget(handle);
    return CloseHandle(file) != 0 ? 0 : lastError();
}

int WindowsPlatform::rename(const char* from, const char* to)
{
    wchar_t source[maxPath];
    wchar_t wanted[maxPath];
    if (!wide(from, source) || !wide(to, wanted))
        return ENAMETOOLONG;
    // The table keeps the name it has in the directory, case and all.
    wchar_t target[maxPath];
    actualName(wanted, target);
    Guarded guarded;
    if (MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return lastError();
    if (temporaryArmed && wcscmp(source, pendingTemporary) == 0)
        temporaryArmed = false;
    return 0;
}

int WindowsPlatform::remove(const char* name)
{
    wchar_t path[maxPath];
    if (!wide(name, path))
        return ENOENT;
    Guarded guarded;
    int error = DeleteFileW(path) != 0 ? 0 : lastError();
    if (temporaryArmed && wcscmp(path, pendingTemporary) == 0)
        temporaryArmed = false;
    return error;
}

// The rename went through to the disk already (MOVEFILE_WRITE_THROUGH);
// Windows has no way to make a directory durable of its own.
int WindowsPlatform::syncDirectory()
{
    return 0;
}

int WindowsPlatform::listDirectory(DirectoryVisitor& visitor)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : errorOf(error);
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
    return error == ERROR_NO_MORE_FILES ? 0 : errorOf(error);
}

// A file opened with no sharing at all is Windows's own lock: no other
// process can open it until this one closes it, and it is deleted when the
// handle closes, also when the process is ended by force.
int WindowsPlatform::tryLock(const char* name, Handle& handle)
{
    wchar_t path[maxPath];
    if (!wide(name, path))
        return ENAMETOOLONG;
    for (int attempt = 0;; ++attempt) {
        HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return remember(file, handle);
        DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return EAGAIN;
        // The file of a run that is just ending may be on its way out.
        if (error != ERROR_ACCESS_DENIED || attempt == 3)
            return errorOf(error);
        Sleep(1);
    }
}

int WindowsPlatform::unlock(const char*, Handle handle)
{
    return close(handle);
}

std::uint64_t WindowsPlatform::monotonicMilliseconds()
{
    return GetTickCount64();
}

void WindowsPlatform::sleepMilliseconds(unsigned milliseconds)
{
    Sleep(milliseconds);
}

int WindowsPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                 std::size_t& put)
{
    return writeTo(streamOf(stream), bytes, put);
}

bool WindowsPlatform::isTerminal(Stream stream)
{
    return isConsole(streamOf(stream));
}

unsigned long WindowsPlatform::processId()
{
    return GetCurrentProcessId();
}

std::string_view WindowsPlatform::describeError(int error)
{
    return std::strerror(error);
}

} // namespace zyl
