// SPDX-License-Identifier: MIT
// The writes that never wait, and the interrupt handler on the real system
// when its streams take nothing.
#include "posix_platform_fixture.h"

#include "case_names.h"
#include "platform/system_platform.h"
#include "shared_directory/interrupt_registry.h"

#include <chrono>
#include <climits>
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

struct NeverWaitingCase {
    const char* what;
    enum class Output : std::uint8_t { fullPipe, fullNonBlockingPipe, pipeWithRoom, file, device };
    Output output;
    std::size_t put;
};

constexpr std::size_t tenThousand = 10000;
const NeverWaitingCase neverWaitingCases[] = {
    {"a full pipe", NeverWaitingCase::Output::fullPipe, 0},
    {"a full non-blocking pipe", NeverWaitingCase::Output::fullNonBlockingPipe, 0},
    {"a pipe with room, its atomic amount", NeverWaitingCase::Output::pipeWithRoom, PIPE_BUF},
    {"a file, whole", NeverWaitingCase::Output::file, tenThousand},
    {"a device, whole", NeverWaitingCase::Output::device, tenThousand},
};

class WriteWithoutWaiting : public PosixPlatformTest,
                            public ::testing::WithParamInterface<NeverWaitingCase> {};

// Standard output as the row has it; a write that waited would meet the
// alarm, whose handler ends the child with 255.
TEST_P(WriteWithoutWaiting, TakesWhatTheStreamTakesAtOnce)
{
    const NeverWaitingCase& c = GetParam();
    using Output = NeverWaitingCase::Output;
    int status = inChild([&] {
        FullPipe full;
        int empty[2];
        ASSERT_EQ(::pipe(empty), 0);
        int output = full.ends[1];
        if (c.output == Output::fullNonBlockingPipe)
            ::fcntl(output, F_SETFL, ::fcntl(output, F_GETFL) | O_NONBLOCK);
        if (c.output == Output::pipeWithRoom)
            output = empty[1];
        if (c.output == Output::file)
            output = ::open("out", O_WRONLY | O_CREAT, 0644);
        if (c.output == Output::device)
            output = ::open("/dev/null", O_WRONLY);
        ::dup2(output, STDOUT_FILENO);
        ::alarm(2);
        const std::string bytes(tenThousand, 'x');
        std::size_t put = 1;
        EXPECT_FALSE(os.writeStream(Stream::output, bytesOf(bytes), put, Wait::never));
        EXPECT_EQ(put, c.put);
    });
    EXPECT_EXITED_WITH(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, WriteWithoutWaiting, ::testing::ValuesIn(neverWaitingCases),
                         RowName());

} // namespace

// Standard output and standard error both full: the files go first, then
// the walk offers each stream what it takes at once, which is nothing, and
// the run ends. The platform keeps nothing of the streams it was made with:
// made after they were put in place, or before, it writes them as they are.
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
            interruptRegistry::listForRemoval(Listed::newFile, currentDirectory, "zyl.hi.1.tmp");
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
        EXPECT_EXITED_WITH(status, failure::interrupted);
        EXPECT_LT(took, 1500) << "milliseconds from the signal to the end";
        EXPECT_FALSE(exists("zyl.hi.1.tmp"));
    }
}

} // namespace zyl::testing
