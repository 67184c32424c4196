// SPDX-License-Identifier: MIT
#include "shared_directory/interrupt_registry.h"

#include <algorithm>
#include <iterator>

namespace zyl::interruptRegistry {

namespace {

constinit InterruptPlan thePlan{};
std::atomic<Platform*> planned{nullptr};

InterruptPlan::Removal& removalOf(Listed file)
{
    return thePlan.removals[static_cast<std::size_t>(file)];
}

// A chunk at a time while the stream takes them at once; the first it does
// not take ends the offer.
void offer(Platform& os, Stream stream, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        std::size_t put = 0;
        if (os.writeStream(stream, {bytes, size}, put, Wait::never) || put == 0)
            return;
        bytes += put;
        size -= put;
    }
}

} // namespace

void start(Platform& platform)
{
    for (InterruptPlan::Removal& removal : thePlan.removals)
        removal.name.store(nullptr, std::memory_order_relaxed);
    thePlan.noticeLength = 0;
    thePlan.console.store(nullptr, std::memory_order_relaxed);
    planned.store(&platform, std::memory_order_relaxed);
    platform.followOnInterrupt(carryOut);
}

void listForRemoval(Listed file, Handle directory, const char* name)
{
    InterruptPlan::Removal& removal = removalOf(file);
    removal.name.store(nullptr, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_release);
    removal.directory = directory;
    std::atomic_signal_fence(std::memory_order_release);
    removal.name.store(name, std::memory_order_relaxed);
}

void forget(Listed file)
{
    removalOf(file).name.store(nullptr, std::memory_order_relaxed);
}

void setNotice(std::string_view text)
{
    thePlan.noticeLength = 0;
    thePlan.noticeLength = text.copy(thePlan.notice, sizeof thePlan.notice);
}

void handOver(const ConsoleBytes* console)
{
    std::atomic_signal_fence(std::memory_order_release);
    thePlan.console.store(console, std::memory_order_relaxed);
}

void carryOut()
{
    Platform* os = planned.load(std::memory_order_relaxed);
    if (os == nullptr)
        return;
    for (std::size_t i = std::size(thePlan.removals); i > 0; --i) {
        const InterruptPlan::Removal& removal = thePlan.removals[i - 1];
        if (const char* name = removal.name.load(std::memory_order_relaxed))
            (void)os->remove(removal.directory, name);
    }
    if (const ConsoleBytes* console = thePlan.console.load(std::memory_order_relaxed)) {
        std::size_t from = console->offered;
        std::size_t to = console->collected;
        if (from < to)
            offer(*os, Stream::output, console->bytes + from, to - from);
    }
    std::size_t notice = std::min<std::size_t>(thePlan.noticeLength, sizeof thePlan.notice);
    offer(*os, Stream::error, reinterpret_cast<const std::uint8_t*>(thePlan.notice), notice);
}

const InterruptPlan& plan()
{
    return thePlan;
}

} // namespace zyl::interruptRegistry
