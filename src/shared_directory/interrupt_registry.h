// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// A count that an interrupt handler of this process may read at any
// moment: it is never torn, and each new value is stored after what it
// counts.
class SignalSafeCount {
public:
    operator std::size_t() const { return value_.load(std::memory_order_relaxed); }
    SignalSafeCount& operator=(std::size_t n)
    {
        std::atomic_signal_fence(std::memory_order_release);
        value_.store(n, std::memory_order_relaxed);
        return *this;
    }
    SignalSafeCount& operator+=(std::size_t n) { return *this = *this + n; }

private:
    static_assert(std::atomic<std::size_t>::is_always_lock_free);
    std::atomic<std::size_t> value_{0};
};

// Console output collected for standard output. The bytes from offered to
// collected were handed to no write yet: only they are an interrupt's to
// offer.
struct ConsoleBytes {
    const std::uint8_t* bytes = nullptr;
    SignalSafeCount offered;
    SignalSafeCount collected;
};

// What an interrupt that ends the process removes and offers; an entry is
// complete before the count that shows it.
struct InterruptPlan {
    struct Removal {
        Handle directory = currentDirectory;
        char name[longestPath] = {};
    };
    static constexpr std::size_t removalSlots = 4;
    Removal removals[removalSlots];
    SignalSafeCount removalCount;
    const ConsoleBytes* console = nullptr;
    char notice[1024] = {};
    SignalSafeCount noticeLength;
};

// The process's one InterruptPlan. A file and its entry change together,
// with interrupts deferred (InterruptsDeferred) for both.
namespace interruptRegistry {

// Empties the plan and has the platform's interrupt carry it out from now on.
void start(Platform& platform);
// What an interrupt does before the process ends: removes the listed files,
// newest first; offers standard output the console bytes not yet offered,
// then standard error the notice, each as far as the stream takes it at
// once. Only remove and writeStream(..., Wait::never) of the platform
// given to start.
void carryOut();
// The plan as it stands, for the in-memory platform to look at.
const InterruptPlan& plan();
// The named file of the directory is removed by an interrupt from now on;
// the newest entry goes first.
SystemError listForRemoval(Handle directory, std::string_view name);
void forget(Handle directory, std::string_view name);
// What an interrupt writes on standard error; empty for nothing.
void setNotice(std::string_view text);
// The console output an interrupt offers standard output, before the
// notice; nullptr for none.
void handOver(const ConsoleBytes* console);

} // namespace interruptRegistry

// Defers interrupts while a file and its entry in the plan change together,
// so that an interrupt never sees one without the other.
class InterruptsDeferred {
public:
    explicit InterruptsDeferred(Platform& platform) : platform_(platform)
    {
        platform_.deferInterrupts();
    }
    ~InterruptsDeferred() { platform_.allowInterrupts(); }
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

private:
    Platform& platform_;
};

} // namespace zyl
