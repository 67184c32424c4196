// SPDX-License-Identifier: MIT
// The console and the process: the standard streams and their writes, the
// console mode that takes the terminal's clearing sequence, how messages
// and options look here, and the console events that end a run (Ctrl+C,
// Ctrl+Break, a closed window, a log-off).
#include "platform/system_platform.h"
#include "platform/windows_system.h"

#include <atomic>
#include <cstdlib>

namespace zyl {

using namespace windows;

namespace {

// The console mode found at the start, given back at the end of the run,
// and whether the console takes the terminal's clearing sequence.
DWORD outputModeAtStart = 0;
bool outputModeChanged = false;
bool outputTakesSequences = false;

// The guard of HandlerKeptOut, which only the main thread takes, and how
// deep it is nested there.
SRWLOCK guard = SRWLOCK_INIT;
DWORD mainThreadId = 0;
HANDLE mainThread = nullptr;
int guardDepth = 0;

std::atomic<void (*)()> carryOutOnEvent{nullptr};
std::atomic_flag eventBegun = ATOMIC_FLAG_INIT;

// From the event: how long the handler waits for a step of the main thread
// to end, and when the run ends whatever the carrying out does.
constexpr ULONGLONG guardWaitMilliseconds = 300;
constexpr ULONGLONG endAfterMilliseconds = 1000;
// How long a write that never waits is given to end, and then to end once
// cut short.
constexpr DWORD atOnceMilliseconds = 100;
constexpr DWORD cutShortMilliseconds = 50;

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

// The clearing sequence of a terminal works on a console once asked for; an
// older console refuses to be asked.
void takeTerminalSequences()
{
    HANDLE output = streamOf(Stream::output);
    if (!isConsole(output) || GetConsoleMode(output, &outputModeAtStart) == 0)
        return;
    constexpr DWORD sequences = ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    outputModeChanged = (outputModeAtStart & sequences) == 0 &&
        SetConsoleMode(output, outputModeAtStart | sequences) != 0;
    outputTakesSequences = (outputModeAtStart & sequences) != 0 || outputModeChanged;
}

void restoreOutputMode()
{
    if (outputModeChanged)
        SetConsoleMode(streamOf(Stream::output), outputModeAtStart);
}

// The write that never waits, one for each stream.
struct OwnWrite {
    HANDLE stream = nullptr;
    const std::uint8_t* bytes = nullptr;
    DWORD size = 0;
    DWORD put = 0;
    DWORD error = ERROR_SUCCESS;
    bool stuck = false;
};
OwnWrite ownWrites[2];

DWORD WINAPI writeOnItsOwn(void* job)
{
    auto& write = *static_cast<OwnWrite*>(job);
    if (WriteFile(write.stream, write.bytes, write.size, &write.put, nullptr) == 0)
        write.error = GetLastError();
    return 0;
}

// Neither a pipe nor a console has a write that cannot wait, and wine's
// pipes tell nothing of their room (PeekNamedPipe, WriteQuotaAvailable):
// the write goes on a thread of its own, which is cut short
// (CancelSynchronousIo) when it has not ended at once, and left to itself
// where even that does not end it. Its stream then takes nothing more, so
// that what the write may still take is never offered again.
SystemError writeAtOnce(Stream stream, HANDLE handle, std::span<const std::uint8_t> bytes,
                        std::size_t& put)
{
    OwnWrite& write = ownWrites[stream == Stream::output ? 0 : 1];
    if (write.stuck)
        return {};
    write = OwnWrite{handle, bytes.data(), transferSize(bytes.size())};
    HANDLE writer = CreateThread(nullptr, 0, writeOnItsOwn, &write, 0, nullptr);
    if (writer == nullptr)
        return lastError();
    bool ended = WaitForSingleObject(writer, atOnceMilliseconds) == WAIT_OBJECT_0;
    if (!ended) {
        write.stuck = true;
        CancelSynchronousIo(writer);
        ended = WaitForSingleObject(writer, cutShortMilliseconds) == WAIT_OBJECT_0;
    }
    CloseHandle(writer);
    if (!ended)
        return {};
    put = write.put;
    bool cutShort = write.error == ERROR_OPERATION_ABORTED;
    return cutShort ? SystemError{} : errorOf(write.error);
}

DWORD WINAPI carryOutOnItsOwn(void*)
{
    if (void (*carryOut)() = carryOutOnEvent.load())
        carryOut();
    return 0;
}

// Runs on a thread the system starts for the event. Once the main thread's
// step has ended, the main thread is stopped where it is, as a signal
// would stop it, so that nothing the carrying out reads changes meanwhile;
// a step that keeps on past the wait (a hung network share) is not waited
// for. The carrying out gets a thread of its own, so that this one ends the
// run within the second whatever it does.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
        event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    // A second event: the first one ends the run.
    if (eventBegun.test_and_set())
        Sleep(INFINITE);
    const ULONGLONG start = GetTickCount64();
    while (TryAcquireSRWLockExclusive(&guard) == 0 &&
           GetTickCount64() < start + guardWaitMilliseconds)
        Sleep(1);
    if (mainThread != nullptr && SuspendThread(mainThread) != static_cast<DWORD>(-1)) {
        // Answers once the thread is suspended indeed.
        static CONTEXT context;
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(mainThread, &context);
    }
    if (HANDLE carrier = CreateThread(nullptr, 0, carryOutOnItsOwn, nullptr, 0, nullptr)) {
        ULONGLONG now = GetTickCount64();
        ULONGLONG end = start + endAfterMilliseconds;
        WaitForSingleObject(carrier, now < end ? static_cast<DWORD>(end - now) : 0);
    }
    restoreOutputMode();
    TerminateProcess(GetCurrentProcess(), failure::interrupted);
    return TRUE;
}

} // namespace

namespace windows {

void keepHandlerOut()
{
    if (GetCurrentThreadId() == mainThreadId && guardDepth++ == 0)
        AcquireSRWLockExclusive(&guard);
}

void letHandlerIn()
{
    if (GetCurrentThreadId() == mainThreadId && guardDepth > 0 && --guardDepth == 0)
        ReleaseSRWLockExclusive(&guard);
}

} // namespace windows

Platform& systemPlatform()
{
    static SystemPlatform platform;
    return platform;
}

SystemPlatform::SystemPlatform()
{
    mainThreadId = GetCurrentThreadId();
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    takeTerminalSequences();
    std::atexit(restoreOutputMode);
}

// Only a file on a disk is written at once without a thread of its own.
SystemError SystemPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                        std::size_t& put, Wait wait)
{
    put = 0;
    HANDLE handle = streamOf(stream);
    if (wait == Wait::never && handle != nullptr && GetFileType(handle) != FILE_TYPE_DISK)
        return writeAtOnce(stream, handle, bytes, put);
    return writeTo(handle, bytes, put);
}

// Blanks the whole screen buffer in its current colours and puts the
// cursor home, as the sequence would.
SystemError SystemPlatform::clearTerminal(Stream stream, bool& cleared)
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
const Conventions& SystemPlatform::conventions()
{
    static constexpr Conventions windowsConventions{.lineEnd = "\r\n",
                                                    .slashStartsOption = true,
                                                    .strayC1BytesAreControls = false,
                                                    .convertsInPowerShell = true};
    return windowsConventions;
}

// Any user but the superuser: on Windows no run gives a file away to
// another owner, so none acts as the one who may.
ProcessFacts SystemPlatform::process()
{
    return {.id = GetCurrentProcessId(),
            .user = superuser + 1,
            .outputIsTerminal = isConsole(streamOf(Stream::output)),
            .errorIsTerminal = isConsole(streamOf(Stream::error))};
}

void SystemPlatform::followOnInterrupt(void (*carryOut)())
{
    carryOutOnEvent.store(carryOut);
}

void SystemPlatform::deferInterrupts()
{
    keepHandlerOut();
}

void SystemPlatform::allowInterrupts()
{
    letHandlerIn();
}

} // namespace zyl
