// SPDX-License-Identifier: MIT
// The interrupt handler on the real system when its streams take nothing.
#include "posix_platform_fixture.h"

#include "platform/system_platform.h"
#include "shared_directory/interrupt_registry.h"

#include <chrono>
#include <new>

namespace zyl::testing {

namespace {

// A pipe whose buffer is full, never read while the pipe lives.
struct FullPipe {
    int ends[2] = {-1, -1};
    FullPipe()
    {
        EXPECT_EQ(::pipe(ends), 0);
        int flags = ::fcntl(ends[1], F_GETFL);
        ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
        static const std::string block(65536, 'z');
        while (::write(ends[1], block.data(), block.size()) > 0) {
        }
        ::fcntl(ends[1], F_SETFL, flags);
    }
    FullPipe(const FullPipe&) = delete;
    FullPipe& operator=(const FullPipe&) = delete;
    ~FullPipe()
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

} // namespace

// Standard output and standard error both full: the files go first, then
// the handler gives the two streams one second in all, not one each, and
// the run ends. With the platform made after the streams were put in
// place it writes descriptions of its own; with streams replaced since, it
// writes the shared ones, each once it has room.
TEST_F(PosixPlatformTest, AnInterruptEndsWithinASecondWhenNeitherStreamTakesAnything)
{
    for (bool madeAfter : {true, false}) {
        SCOPED_TRACE(madeAfter ? "platform made after the streams" : "streams replaced since");
        putFile("zyl.hi.1.tmp", "");
        FullPipe output;
        FullPipe error;
        static ConsoleBytes console;
        auto begun = std::chrono::steady_clock::now();
        int status = inChild([&] {
            ::dup2(output.ends[1], STDOUT_FILENO);
            ::dup2(error.ends[1], STDERR_FILENO);
            alignas(SystemPlatform) static std::byte storage[sizeof(SystemPlatform)];
            Platform& platform = madeAfter ? *::new (storage) SystemPlatform() : os;
            interruptRegistry::start(platform);
            EXPECT_FALSE(interruptRegistry::listForRemoval(currentDirectory, "zyl.hi.1.tmp"));
            console.bytes = reinterpret_cast<const std::uint8_t*>("ANNA\r\nBERT\r\n");
            console.collected = 12;
            interruptRegistry::handOver(&console);
            interruptRegistry::setNotice("zyl_hi: zyl.hi: interrupted\n");
            ::raise(SIGTERM);
            ::_exit(3);
        });
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - begun)
                        .count();
        EXPECT_EXITED_WITH(status, systemFailure::interrupted);
        EXPECT_LT(took, 1500) << "milliseconds from the signal to the end";
        EXPECT_FALSE(exists("zyl.hi.1.tmp"));
    }
}

} // namespace zyl::testing
