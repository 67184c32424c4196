#include "platform/posix_platform.h"
#include "run/run.h"

int main()
{
    zyl::PosixPlatform platform;
    return zyl::run(platform);
}
