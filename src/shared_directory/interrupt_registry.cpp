// SPDX-License-Identifier: MIT
#include "shared_directory/interrupt_registry.h"

#include "failure/failure_codes.h"

#include <algorithm>

namespace zyl::interruptRegistry {

namespace {

// Keeps, for the whole process, the files to delete and the text to write when an interrupt ends
// the run. Ordinary code fills this static plan through listForRemoval, setNotice and handOver;
// carryOut, registered by start, reads it wherever the interrupt lands. So additions store their
// data first and the count or pointer that exposes it last.
constinit InterruptPlan thePlan{};
Platform* followedBy = nullptr;

bool names(const InterruptPlan::Removal& entry, Handle directory, std::string_view name)
{
    return entry.directory == directory && name == entry.name;
}

// As much of the bytes as the stream takes at once, a write at a time,
// until it takes none.
void offer(Platform& os, Stream stream, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        std::size_t put = 0;
        // Of 100 bytes with 60 taken, the next turn offers 40; stopping at put >= size also keeps
        // the subtraction below from wrapping.
        if (os.writeStream(stream, {bytes, size}, put, Wait::never) || put == 0 || put >= size)
            return;
        bytes += put;
        size -= put;
    }
}

} // namespace

void start(Platform& platform)
{
    thePlan.removalCount = 0;
    thePlan.noticeLength = 0;
    thePlan.console = nullptr;
    // Set before registering, because carryOut does nothing while this is null.
    followedBy = &platform;
    platform.followOnInterrupt(carryOut);
}

void carryOut()
{
    if (followedBy == nullptr)
        return;
    Platform& os = *followedBy;
    // The clamp keeps the index inside the array; a failed removal does not stop the rest.
    for (std::size_t i = std::min<std::size_t>(thePlan.removalCount, InterruptPlan::removalSlots);
         i > 0; --i)
        (void)os.remove(thePlan.removals[i - 1].directory, thePlan.removals[i - 1].name);
    if (const ConsoleBytes* console = thePlan.console) {
        std::size_t from = console->offered;
        std::size_t to = console->collected;
        if (from < to)
            offer(os, Stream::output, console->bytes + from, to - from);
    }
    offer(os, Stream::error, reinterpret_cast<const std::uint8_t*>(thePlan.notice),
          std::min<std::size_t>(thePlan.noticeLength, sizeof thePlan.notice));
}

const InterruptPlan& plan()
{
    return thePlan;
}

SystemError listForRemoval(Handle directory, std::string_view name)
{
    std::size_t count = thePlan.removalCount;
    // A length equal to longestPath is refused too, as the terminator needs a place.
    if (name.size() >= longestPath)
        return {failure::pathNotFound, 0};
    if (count == InterruptPlan::removalSlots)
        return {failure::generalFailure, 0};
    InterruptPlan::Removal& entry = thePlan.removals[count];
    entry.directory = directory;
    entry.name[name.copy(entry.name, name.size())] = '\0';
    thePlan.removalCount = count + 1;
    return {};
}

void forget(Handle directory, std::string_view name)
{
    std::size_t count = thePlan.removalCount;
    // Of duplicates only the newest goes; without a match nothing changes.
    for (std::size_t i = count; i > 0; --i) {
        if (!names(thePlan.removals[i - 1], directory, name))
            continue;
        // With three entries and i = 1, slots 1 and 2 move to 0 and 1, keeping their order.
        for (std::size_t j = i; j < count; ++j)
            thePlan.removals[j - 1] = thePlan.removals[j];
        thePlan.removalCount = count - 1;
        return;
    }
}

void setNotice(std::string_view text)
{
    // Zero hides the buffer while it is overwritten; text beyond its size is cut.
    thePlan.noticeLength = 0;
    thePlan.noticeLength = text.copy(thePlan.notice, sizeof thePlan.notice);
}

void handOver(const ConsoleBytes* console)
{
    // Keeps earlier writes to the console object ahead of the pointer store, as seen by a handler
    // on this thread. Only the pointer is kept, so the object must outlive its listing.
    std::atomic_signal_fence(std::memory_order_release);
    thePlan.console = console;
}

} // namespace zyl::interruptRegistry
