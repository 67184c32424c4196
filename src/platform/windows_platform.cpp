// SPDX-License-Identifier: MIT
// The Windows platform as a whole: how it is made and ended, and the
// process's id.
#include "platform/windows_platform.h"
#include "platform/windows_system.h"

namespace zyl {

using namespace windows;

Platform& systemPlatform()
{
    static WindowsPlatform platform;
    return platform;
}

WindowsPlatform::WindowsPlatform()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    takeTerminalSequences();
}

WindowsPlatform::~WindowsPlatform()
{
    restoreOutputMode();
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

unsigned long WindowsPlatform::processId()
{
    return GetCurrentProcessId();
}

// A fresh page costs little enough here that no call is worth it.
void WindowsPlatform::preparePages(void*, std::size_t) {}

} // namespace zyl
