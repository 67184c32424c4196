// SPDX-License-Identifier: MIT
#ifdef _WIN32
#include "platform/windows_platform.h"
#else
#include "platform/posix_platform.h"
#endif
#include "run/run.h"
#include "run/usage.h"

int main(int argc, char** argv)
{
#ifdef _WIN32
    zyl::WindowsPlatform platform;
#else
    zyl::PosixPlatform platform;
#endif
    std::span<const char* const> arguments(argv + 1,
                                           static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (auto status = zyl::answerInformationRequest(platform, arguments))
        return *status;
    return zyl::run(platform);
}
