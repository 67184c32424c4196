// SPDX-License-Identifier: MIT
// The console: the standard streams, the console mode that takes the
// terminal's clearing sequence, the clearing itself, and how messages and
// options look here.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

namespace zyl {

using namespace windows;

namespace {

// The console mode found at the start, given back at the end of the run,
// and whether the console takes the terminal's clearing sequence.
DWORD outputModeAtStart = 0;
bool outputModeChanged = false;
bool outputTakesSequences = false;

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && GetFileType(handle) == FILE_TYPE_CHAR &&
        GetConsoleMode(handle, &mode) != 0;
}

} // namespace

namespace windows {

HANDLE streamOf(Stream stream)
{
    HANDLE handle = GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// The clearing sequence of a terminal works on a console once asked for; an
// older console refuses to be asked.
void takeTerminalSequences()
{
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

void restoreOutputMode()
{
    if (outputModeChanged)
        SetConsoleMode(streamOf(Stream::output), outputModeAtStart);
}

} // namespace windows

bool WindowsPlatform::isTerminal(Stream stream)
{
    return isConsole(streamOf(stream));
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

// Messages end their lines in CR LF and '/' starts an option, as in
// Windows' own programs. In the OEM code pages of a console the bytes
// 0x80-0x9F are letters (0x81 is u with two dots in code page 437): a
// console never takes them as controls.
const Conventions& WindowsPlatform::conventions()
{
    static constexpr Conventions windowsConventions{
        .lineEnd = "\r\n", .slashStartsOption = true, .strayC1BytesAreControls = false};
    return windowsConventions;
}

} // namespace zyl
