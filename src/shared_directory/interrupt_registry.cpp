// SPDX-License-Identifier: MIT
#include "shared_directory/interrupt_registry.h"

#include "failure/failure.h"

#include <cstring>

namespace zyl::interruptRegistry {

namespace {

constinit InterruptPlan plan{};

bool names(const InterruptPlan::Removal& entry, Handle directory, std::string_view name)
{
    return entry.directory == directory && name == entry.name;
}

} // namespace

void start(Platform& platform)
{
    plan.removalCount = 0;
    plan.noticeLength = 0;
    plan.console = nullptr;
    platform.followOnInterrupt(plan);
}

SystemError listForRemoval(Handle directory, std::string_view name)
{
    std::size_t count = plan.removalCount;
    if (name.size() >= longestPath)
        return {failure::pathNotFound, 0};
    if (count == InterruptPlan::removalSlots)
        return {failure::generalFailure, 0};
    InterruptPlan::Removal& entry = plan.removals[count];
    entry.directory = directory;
    entry.name[name.copy(entry.name, name.size())] = '\0';
    plan.removalCount = count + 1;
    return {};
}

void forget(Handle directory, std::string_view name)
{
    std::size_t count = plan.removalCount;
    for (std::size_t i = count; i > 0; --i) {
        if (!names(plan.removals[i - 1], directory, name))
            continue;
        for (std::size_t j = i; j < count; ++j)
            plan.removals[j - 1] = plan.removals[j];
        plan.removalCount = count - 1;
        return;
    }
}

void setNotice(std::string_view text)
{
    plan.noticeLength = 0;
    plan.noticeLength = text.copy(plan.notice, sizeof plan.notice);
}

void handOver(const ConsoleBytes* console)
{
    std::atomic_signal_fence(std::memory_order_release);
    plan.console = console;
}

} // namespace zyl::interruptRegistry
