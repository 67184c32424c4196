// SPDX-License-Identifier: MIT
// The console events that end a run (Ctrl+C, Ctrl+Break, a closed window,
// a log-off). The handler runs on a thread of its own and never waits for
// the main thread without bound: the plan is carried out by whichever of
// them holds the guard first, the main thread at its next step, and the
// run ends within about a second whatever its output does.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

#include <algorithm>
#include <atomic>

namespace zyl {

using namespace windows;

namespace {

// The guard keeps the handler out while a file and its entry in the plan
// change, and while a console write and its count do; whoever carries out
// the plan keeps it to the end.
SRWLOCK guard = SRWLOCK_INIT;
std::atomic<const InterruptPlan*> followed{nullptr};
// How deep deferInterrupts is nested; only the main thread reads it.
int deferDepth = 0;

// From the console event on: when the console bytes and the notice must
// be handed over, and when the run ends.
std::atomic_flag begun = ATOMIC_FLAG_INIT;
std::atomic<bool> interrupted{false};
std::atomic<bool> cutShort{false};
ULONGLONG handOverUntil = 0;
constexpr ULONGLONG handOverMilliseconds = 900;
constexpr ULONGLONG endAfterMilliseconds = 1000;
// How long the handler waits for the guard before it carries out the plan
// without the console bytes, which a write it could not cut short holds.
constexpr ULONGLONG guardWaitMilliseconds = 500;

enum Carrier : int { noCarrier, theMainThread, aThreadOfItsOwn };
std::atomic<int> carrier{noCarrier};
HANDLE mainThreadHandle = nullptr;

bool claim(Carrier who)
{
    int nobody = noCarrier;
    return carrier.compare_exchange_strong(nobody, who);
}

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

// As much as standard output takes in time; a write the handler cuts
// short when the time is up ends it.
void handOver(const ConsoleBytes* console)
{
    if (console == nullptr)
        return;
    std::size_t from = console->written;
    std::size_t to = console->collected;
    std::span<const std::uint8_t> rest(console->bytes + from, from < to ? to - from : 0);
    while (!rest.empty() && GetTickCount64() < handOverUntil) {
        std::size_t put = 0;
        SystemError error = writeTo(streamOf(Stream::output), rest, put);
        rest = rest.subspan(put);
        bool cancelledEarlier = error.native() == static_cast<int>(ERROR_OPERATION_ABORTED) &&
            !cutShort.load();
        if ((error || put == 0) && !cancelledEarlier)
            return;
    }
}

void writeNotice(const InterruptPlan& plan)
{
    std::size_t length = std::min<std::size_t>(plan.noticeLength, sizeof plan.notice);
    std::size_t put = 0;
    if (length > 0)
        (void)writeTo(streamOf(Stream::error),
                      {reinterpret_cast<const std::uint8_t*>(plan.notice), length}, put);
}

[[noreturn]] void carryOut(bool withConsole)
{
    if (const InterruptPlan* plan = followed.load()) {
        removeListed(*plan);
        if (withConsole)
            handOver(plan->console);
        writeNotice(*plan);
    }
    restoreOutputMode();
    ExitProcess(failure::interrupted);
}

DWORD WINAPI carryOutAll(void*)
{
    carryOut(true);
}

DWORD WINAPI carryOutButTheConsole(void*)
{
    carryOut(false);
}

// The main thread, holding the guard: an interrupt that came is carried
// out here; if the handler carries it out, the main thread does no more.
void answerInterrupt()
{
    if (!interrupted.load())
        return;
    if (claim(theMainThread))
        carryOut(true);
    Sleep(INFINITE);
}

void sleepUntil(ULONGLONG time)
{
    ULONGLONG now = GetTickCount64();
    if (now < time)
        Sleep(static_cast<DWORD>(time - now));
}

} // namespace

namespace windows {

void watchFromMainThread()
{
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                    &mainThreadHandle, 0, FALSE, DUPLICATE_SAME_ACCESS);
}

void answerInterruptAtEnd()
{
    Guarded guarded;
    answerInterrupt();
}

// The main thread carries the plan out at its next step; a console write
// it is stuck in is cancelled to get it there. Where the guard is free the
// plan is carried out at once, on a thread of its own, so that this one
// can end the run in time whatever the writes do.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
        event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    // A second event: the first one ends the run.
    if (begun.test_and_set())
        Sleep(INFINITE);
    const ULONGLONG start = GetTickCount64();
    handOverUntil = start + handOverMilliseconds;
    interrupted.store(true);
    bool guarded = false;
    while (carrier.load() == noCarrier && !guarded &&
           GetTickCount64() < start + guardWaitMilliseconds) {
        guarded = TryAcquireSRWLockExclusive(&guard) != 0;
        if (!guarded) {
            CancelSynchronousIo(mainThreadHandle);
            Sleep(5);
        }
    }
    HANDLE carrying = mainThreadHandle;
    if (claim(aThreadOfItsOwn)) {
        carrying = CreateThread(nullptr, 0, guarded ? carryOutAll : carryOutButTheConsole, nullptr,
                                0, nullptr);
        if (carrying == nullptr)
            carryOut(guarded);
    }
    // A hand-over still stuck when its time is up is cut short, so that
    // the notice may still go.
    sleepUntil(handOverUntil);
    cutShort.store(true);
    CancelSynchronousIo(carrying);
    sleepUntil(start + endAfterMilliseconds);
    restoreOutputMode();
    ExitProcess(failure::interrupted);
}

} // namespace windows

void WindowsPlatform::followOnInterrupt(const InterruptPlan& plan)
{
    Guarded guarded;
    followed.store(&plan);
}

void WindowsPlatform::deferInterrupts()
{
    if (deferDepth++ == 0)
        AcquireSRWLockExclusive(&guard);
}

void WindowsPlatform::allowInterrupts()
{
    if (deferDepth > 0 && --deferDepth == 0) {
        answerInterrupt();
        ReleaseSRWLockExclusive(&guard);
    }
}

// The handler runs beside the main thread, not in its place: each write
// and its count change together under the guard, so that the plan never
// hands over bytes that were written already.
SystemError WindowsPlatform::writeConsole(ConsoleBytes& console)
{
    for (;;) {
        Guarded guarded;
        answerInterrupt();
        std::size_t from = console.written;
        std::size_t to = console.collected;
        if (from >= to)
            return {};
        std::size_t put = 0;
        SystemError error =
            writeTo(streamOf(Stream::output), {console.bytes + from, to - from}, put);
        console.written = from + put;
        answerInterrupt();
        if (error)
            return error;
        if (put == 0)
            return SystemError::writeTookNothing();
    }
}

// Under the guard too, so that nothing of the run comes between the
// plan's hand-over and its notice.
SystemError WindowsPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                         std::size_t& put)
{
    Guarded guarded;
    answerInterrupt();
    SystemError error = writeTo(streamOf(stream), bytes, put);
    answerInterrupt();
    return error;
}

} // namespace zyl
