// SPDX-License-Identifier: MIT
// The clock: the monotonic time the waits are measured in, and a pause.
#include "platform/windows_platform.h"

#include <windows.h>

namespace zyl {

std::uint64_t WindowsPlatform::monotonicMilliseconds()
{
    return GetTickCount64();
}

void WindowsPlatform::sleepMilliseconds(unsigned milliseconds)
{
    Sleep(milliseconds);
}

} // namespace zyl
