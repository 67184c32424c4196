// SPDX-License-Identifier: MIT
// The console and the console events that end a run (Ctrl+C, Ctrl+Break,
// a closed window); no signals, so both live here.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

#include <cstring>

namespace zyl {

using namespace windows;

namespace {

// The files the console handler must remove, newest last. The handler runs
// on a thread of its own; the guard keeps it from acting while a file and
// its entry here change, and the handler never lets go of it.
constexpr std::size_t removalSlots = 4;
SRWLOCK guard = SRWLOCK_INIT;
wchar_t removals[removalSlots][maxPath];
std::size_t removalCount = 0;
// What the handler writes on standard error after the removals.
char notice[1024];
std::size_t noticeLength = 0;
// The console output not yet written, which the handler hands over first.
const HeldOutput* heldOutput = nullptr;
// How deep holdInterrupts is nested; only the main thread reads it.
int holdDepth = 0;
// The console mode found at the start, given back at the end of the run,
// and whether the console takes the terminal's clearing sequence.
DWORD outputModeAtStart = 0;
bool outputModeChanged = false;
bool outputTakesSequences = false;

class Guarded {
public:
    Guarded() : taken_(holdDepth == 0)
    {
        if (taken_)
            AcquireSRWLockExclusive(&guard);
    }
    ~Guarded()
    {
        if (taken_)
            ReleaseSRWLockExclusive(&guard);
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

private:
    bool taken_;
};

HANDLE streamOf(Stream stream)
{
    HANDLE handle = GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

void restoreOutputMode()
{
    if (outputModeChanged)
        SetConsoleMode(streamOf(Stream::output), outputModeAtStart);
}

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
        for (std::size_t i = removalCount; i > 0; --i)
            DeleteFileW(removals[i - 1]);
        if (heldOutput != nullptr && heldOutput->written < heldOutput->collected) {
            std::size_t from = heldOutput->written;
            std::span<const std::uint8_t> rest(heldOutput->bytes + from,
                                               heldOutput->collected - from);
            std::size_t put = 0;
            while (!rest.empty() && !writeTo(streamOf(Stream::output), rest, put) && put > 0)
                rest = rest.subspan(put);
        }
        if (noticeLength > 0) {
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), notice, static_cast<DWORD>(noticeLength),
                      &written, nullptr);
        }
        restoreOutputMode();
        ExitProcess(systemFailure::interrupted);
    default:
        return FALSE;
    }
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && GetFileType(handle) == FILE_TYPE_CHAR &&
        GetConsoleMode(handle, &mode) != 0;
}

} // namespace

Platform& systemPlatform()
{
    static WindowsPlatform platform;
    return platform;
}

WindowsPlatform::WindowsPlatform()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // The clearing sequence of a terminal works on a console once asked
    // for; an older console refuses to be asked.
    HANDLE output = streamOf(Stream::output);
    DWORD mode = 0;
    if (!isConsole(output) || GetConsoleMode(output, &mode) == 0)
        return;
    outputModeAtStart = mode;
    outputTakesSequences = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!outputTakesSequences &&
        SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
        outputModeChanged = true;
        outputTakesSequences = true;
    }
}

WindowsPlatform::~WindowsPlatform()
{
    restoreOutputMode();
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

SystemError WindowsPlatform::removeOnInterrupt(const char* name)
{
    wchar_t path[maxPath];
    if (SystemError error = wide(name, path))
        return error;
    Guarded guarded;
    if (removalCount == removalSlots)
        return errorOf(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(removals[removalCount], path, sizeof path);
    ++removalCount;
    return {};
}

void WindowsPlatform::forgetOnInterrupt(const char* name)
{
    wchar_t path[maxPath];
    if (wide(name, path))
        return;
    Guarded guarded;
    for (std::size_t i = removalCount; i > 0; --i) {
        if (wcscmp(removals[i - 1], path) != 0)
            continue;
        for (std::size_t j = i; j < removalCount; ++j)
            std::memcpy(removals[j - 1], removals[j], sizeof removals[j]);
        --removalCount;
        return;
    }
}

void WindowsPlatform::noticeOnInterrupt(std::string_view text)
{
    Guarded guarded;
    noticeLength = text.copy(notice, sizeof notice);
}

void WindowsPlatform::writeOnInterrupt(const HeldOutput* output)
{
    Guarded guarded;
    heldOutput = output;
}

void WindowsPlatform::holdInterrupts()
{
    if (holdDepth++ == 0)
        AcquireSRWLockExclusive(&guard);
}

void WindowsPlatform::releaseInterrupts()
{
    if (holdDepth > 0 && --holdDepth == 0)
        ReleaseSRWLockExclusive(&guard);
}

SystemError WindowsPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                         std::size_t& put)
{
    return writeTo(streamOf(stream), bytes, put);
}

// Each write and its count change together, under the handler's guard.
SystemError WindowsPlatform::writeHeldOutput(HeldOutput& output)
{
    for (;;) {
        Guarded guarded;
        std::size_t from = output.written;
        std::size_t to = output.collected;
        if (from >= to)
            return {};
        std::size_t put = 0;
        SystemError error =
            writeTo(streamOf(Stream::output), {output.bytes + from, to - from}, put);
        output.written = from + put;
        if (error)
            return error;
        if (put == 0)
            return SystemError::writeTookNothing();
    }
}

bool WindowsPlatform::isTerminal(Stream stream)
{
    return isConsole(streamOf(stream));
}

// In the OEM code pages of a console the bytes 0x80-0x9F are letters (0x81
// is u with two dots in code page 437); a console never takes them as
// controls.
bool WindowsPlatform::strayC1BytesAreControls()
{
    return false;
}

// Blanks the whole screen buffer in its current colours and puts the
// cursor home, as the sequence would.
SystemError WindowsPlatform::clearTerminal(Stream stream, bool& cleared)
{
    cleared = false;
    HANDLE console = streamOf(stream);
    if (!isConsole(console) || (stream == Stream::output && outputTakesSequences))
        return {};
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (GetConsoleScreenBufferInfo(console, &screen) == 0)
        return lastError();
    auto cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    COORD home{0, 0};
    DWORD done = 0;
    if (FillConsoleOutputCharacterW(console, L' ', cells, home, &done) == 0 ||
        FillConsoleOutputAttribute(console, screen.wAttributes, cells, home, &done) == 0 ||
        SetConsoleCursorPosition(console, home) == 0)
        return lastError();
    cleared = true;
    return {};
}

std::string_view WindowsPlatform::lineEnd()
{
    return "\r\n";
}

bool WindowsPlatform::slashStartsOption()
{
    return true;
}

// A fresh page costs little enough here that no call is worth it.
void WindowsPlatform::preparePages(void*, std::size_t) {}

unsigned long WindowsPlatform::processId()
{
    return GetCurrentProcessId();
}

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
