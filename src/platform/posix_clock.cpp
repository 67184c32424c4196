// SPDX-License-Identifier: MIT
// The clock: the monotonic time the waits are measured in, and a pause.
#include "platform/system_platform.h"

#include <ctime>

namespace zyl {

std::uint64_t SystemPlatform::monotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
        static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

void SystemPlatform::sleepMilliseconds(unsigned milliseconds)
{
    timespec pause{};
    pause.tv_sec = static_cast<time_t>(milliseconds / 1000);
    pause.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    ::nanosleep(&pause, nullptr);
}

} // namespace zyl
