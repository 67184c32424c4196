// SPDX-License-Identifier: MIT
// The console events that end a run (Ctrl+C, Ctrl+Break, a closed window,
// a log-off): the handler carries out the interrupt plan before the
// process ends, and the console output it may hand over is written under
// its guard.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

#include <algorithm>

namespace zyl {

using namespace windows;

namespace {

// The handler runs on a thread of its own; the guard keeps it out while a
// file and its entry in the plan change, and the handler never releases
// it.
SRWLOCK guard = SRWLOCK_INIT;
const InterruptPlan* followed = nullptr;
// How deep deferInterrupts is nested; only the main thread reads it.
int deferDepth = 0;

// Takes the guard for a change, unless deferInterrupts holds it already.
class Guarded {
public:
    Guarded() : taken_(deferDepth == 0)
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

// Newest first, each by its folder's path joined with its name.
void removeListed(const InterruptPlan& plan)
{
    std::size_t count = std::min<std::size_t>(plan.removalCount, InterruptPlan::removalSlots);
    for (std::size_t i = count; i > 0; --i) {
        const InterruptPlan::Removal& entry = plan.removals[i - 1];
        wchar_t path[maxPath];
        if (!pathOf(entry.directory, entry.name, path))
            DeleteFileW(path);
    }
}

void handOver(const ConsoleBytes* console)
{
    if (console == nullptr)
        return;
    std::size_t from = console->written;
    std::size_t to = console->collected;
    if (from >= to)
        return;
    std::span<const std::uint8_t> rest(console->bytes + from, to - from);
    std::size_t put = 0;
    while (!rest.empty() && !writeTo(streamOf(Stream::output), rest, put) && put > 0)
        rest = rest.subspan(put);
}

void writeNotice(const InterruptPlan& plan)
{
    std::size_t length = std::min<std::size_t>(plan.noticeLength, sizeof plan.notice);
    std::size_t put = 0;
    if (length > 0)
        (void)writeTo(streamOf(Stream::error),
                      {reinterpret_cast<const std::uint8_t*>(plan.notice), length}, put);
}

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
        if (followed != nullptr) {
            removeListed(*followed);
            handOver(followed->console);
            writeNotice(*followed);
        }
        restoreOutputMode();
        ExitProcess(systemFailure::interrupted);
    default:
        return FALSE;
    }
}

} // namespace windows

void WindowsPlatform::followOnInterrupt(const InterruptPlan& plan)
{
    Guarded guarded;
    followed = &plan;
}

void WindowsPlatform::deferInterrupts()
{
    if (deferDepth++ == 0)
        AcquireSRWLockExclusive(&guard);
}

void WindowsPlatform::allowInterrupts()
{
    if (deferDepth > 0 && --deferDepth == 0)
        ReleaseSRWLockExclusive(&guard);
}

// The handler runs beside the main thread, not in its place: each write
// and its count change together under the guard, so that the handler
// never hands over bytes that were written already.
SystemError WindowsPlatform::writeConsole(ConsoleBytes& console)
{
    for (;;) {
        Guarded guarded;
        std::size_t from = console.written;
        std::size_t to = console.collected;
        if (from >= to)
            return {};
        std::size_t put = 0;
        SystemError error =
            writeTo(streamOf(Stream::output), {console.bytes + from, to - from}, put);
        console.written = from + put;
        if (error)
            return error;
        if (put == 0)
            return SystemError::writeTookNothing();
    }
}

} // namespace zyl
