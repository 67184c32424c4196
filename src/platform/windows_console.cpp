// SPDX-License-Identifier: MIT
#include "platform/system_platform.h"
#include "platform/windows_system.h"

#include <atomic>
#include <cstdlib>

namespace zyl {

using namespace windows;

namespace {

// Given back at the end of the run.
DWORD outputModeAtStart = 0;
bool outputModeChanged = false;
bool outputTakesSequences = false;

// Of HandlerKeptOut, which only the main thread takes.
SRWLOCK guard = SRWLOCK_INIT;
DWORD mainThreadId = 0;
HANDLE mainThread = nullptr;
int guardDepth = 0;

std::atomic<void (*)()> carryOutOnEvent{nullptr};
std::atomic_flag eventBegun = ATOMIC_FLAG_INIT;

// From the event: the wait for a step of the main thread to end, and the
// end of the run whatever the carrying out does.
constexpr ULONGLONG guardWaitMilliseconds = 300;
constexpr ULONGLONG endAfterMilliseconds = 1000;
// A write that never waits is given these to end, and to end cut short.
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

void restoreOutputMode()
{
    if (outputModeChanged)
        SetConsoleMode(streamOf(Stream::output), outputModeAtStart);
}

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
// pipes tell nothing of their room (WriteQuotaAvailable): the write goes on
// a thread of its own, cut short (CancelSynchronousIo) when it has not ended
// at once, and left to itself where even that does not end it. Its stream
// then takes nothing more, so that no byte is offered twice.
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

// On a thread the system starts for the event. Once the main thread's step
// has ended, or the wait for it (a hung network share), the main thread is
// suspended, as a signal would stop it, so that nothing the carrying out
// reads changes; that gets a thread of its own, so that this one ends the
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
    // An older console refuses ENABLE_VIRTUAL_TERMINAL_PROCESSING.
    HANDLE output = streamOf(Stream::output);
    if (isConsole(output) && GetConsoleMode(output, &outputModeAtStart) != 0) {
        constexpr DWORD sequences = ENABLE_VIRTUAL_TERMINAL_PROCESSING;
        outputModeChanged = (outputModeAtStart & sequences) == 0 &&
            SetConsoleMode(output, outputModeAtStart | sequences) != 0;
        outputTakesSequences = (outputModeAtStart & sequences) != 0 || outputModeChanged;
    }
    std::atexit(restoreOutputMode);
}

SystemError SystemPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                        std::size_t& put, Wait wait)
{
    put = 0;
    HANDLE handle = streamOf(stream);
    if (wait == Wait::never && handle != nullptr && GetFileType(handle) != FILE_TYPE_DISK)
        return writeAtOnce(stream, handle, bytes, put);
    return writeTo(handle, bytes, put);
}

// As the sequence would: the whole buffer blanked in its colours, the
// cursor home.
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

// As in Windows' own programs. In a console's OEM code pages the bytes
// 0x80-0x9F are letters (0x81 is u with two dots in code page 437).
const Conventions& SystemPlatform::conventions()
{
    static constexpr Conventions windowsConventions{.lineEnd = "\r\n",
                                                    .slashStartsOption = true,
                                                    .strayC1BytesAreControls = false,
                                                    .convertsInPowerShell = true};
    return windowsConventions;
}

// Any user but the superuser: no run here gives a file away.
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

// The outermost pair counts; on another thread they do nothing.
void SystemPlatform::deferInterrupts()
{
    if (GetCurrentThreadId() == mainThreadId && guardDepth++ == 0)
        AcquireSRWLockExclusive(&guard);
}

void SystemPlatform::allowInterrupts()
{
    if (GetCurrentThreadId() == mainThreadId && guardDepth > 0 && --guardDepth == 0)
        ReleaseSRWLockExclusive(&guard);
}

} // namespace zyl
