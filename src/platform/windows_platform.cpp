// SPDX-License-Identifier: MIT
// The Windows platform as a whole: how it is made and ended, and the
// process's id and user.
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
    watchFromMainThread();
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    takeTerminalSequences();
}

WindowsPlatform::~WindowsPlatform()
{
    answerInterruptAtEnd();
    restoreOutputMode();
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

unsigned long WindowsPlatform::processId()
{
    return GetCurrentProcessId();
}

// Any user but the superuser: on Windows no run gives a file away to
// another owner, so none acts as the one who may.
std::uint32_t WindowsPlatform::user()
{
    return superuser + 1;
}

} // namespace zyl
