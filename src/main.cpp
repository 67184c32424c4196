#include "platform/posix_platform.h"
#include "run/run.h"
#include "run/usage.h"

#include <array>
#include <string_view>

int main(int argc, char** argv)
{
    zyl::PosixPlatform platform;
    std::array<std::string_view, 8> arguments{};
    std::size_t count = 0;
    for (int i = 1; i < argc && count < arguments.size(); ++i)
        arguments[count++] = argv[i];
    if (auto status = zyl::answerInformationRequest(platform, {arguments.data(), count}))
        return *status;
    return zyl::run(platform);
}
