// SPDX-License-Identifier: MIT
#include "run/run.h"

// Gets the platform first, then exits with the status of an information request if one was
// answered, otherwise the run's.
int main(int argc, char** argv)
{
    zyl::Platform& platform = zyl::systemPlatform();
    std::span<const char* const> arguments(argv + 1,
                                           static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (auto status = zyl::answerInformationRequest(platform, arguments))
        return *status;
    return zyl::run(platform);
}
