// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zyl {

// A count an interrupt handler may read at any moment: never torn, each
// new value stored after what it counts.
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

// Console output collected for standard output: the bytes from offered to
// collected have gone to no write yet.
struct ConsoleBytes {
    const std::uint8_t* bytes = nullptr;
    SignalSafeCount offered;
    SignalSafeCount collected;
};

// The files a run makes that an interrupt removes, at most one of each, in
// the order they are made.
enum class Listed : std::uint8_t { lockFile, newFile };

// What an interrupt that ends the run does. An entry is complete before
// what shows it.
struct InterruptPlan {
    struct Removal {
        Handle directory = currentDirectory;
        // Not copied: the name stays as it is while it is listed.
        std::atomic<const char*> name{nullptr};
    };
    Removal removals[static_cast<std::size_t>(Listed::newFile) + 1];
    std::atomic<const ConsoleBytes*> console{nullptr};
    char notice[1024] = {};
    SignalSafeCount noticeLength;
};

// The process's one InterruptPlan.
namespace interruptRegistry {

// Empties the plan and has the platform carry it out from now on.
void start(Platform& platform);
void listForRemoval(Listed file, Handle directory, const char* name);
void forget(Listed file);
// What an interrupt writes on standard error.
void setNotice(std::string_view text);
// The console output an interrupt offers; nullptr for none.
void handOver(const ConsoleBytes* console);
// What the platform's handler calls: removes the files listed, newest
// first; offers standard output the console bytes not yet offered, then
// standard error the notice, each as far as the stream takes them at once,
// the rest dropped. Calls only remove and writeStream(..., Wait::never).
void carryOut();
// For the tests.
const InterruptPlan& plan();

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
