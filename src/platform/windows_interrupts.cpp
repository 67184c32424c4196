// SPDX-License-Identifier: MIT
// The console events that end a run (Ctrl+C, Ctrl+Break, a closed window,
// a log-off): what the handler removes and writes before the process ends.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

#include <cstring>

namespace zyl {

using namespace windows;

namespace {

// The files the console handler must remove, newest last. The handler runs
// on its own thread; the guard keeps it out while a file and its entry
// change, and the handler never releases it.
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

// Takes the guard for a change, unless holdInterrupts holds it already.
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

} // namespace

namespace windows {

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

} // namespace windows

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

} // namespace zyl
