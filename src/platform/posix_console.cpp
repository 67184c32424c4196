// SPDX-License-Identifier: MIT
// The console: the standard streams, their writes and what a terminal needs.
#include "platform/posix_output.h"
#include "platform/posix_signals.h"
#include "platform/posix_system.h"
#include "platform/system_platform.h"

#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace zyl {

using namespace posix;

namespace {

// Bit n for standard descriptor n closed at the start: it stays a stream
// that fails every write.
unsigned closedAtStart = 0;

int streamDescriptor(Stream stream)
{
    return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
}

// Waits until the descriptor can take more, letting interrupts through.
void waitForRoom(int fd)
{
    pollfd room{fd, POLLOUT, 0};
    (void)repeated([&] { return ::poll(&room, 1, -1); });
}

} // namespace

namespace posix {

// One poll tells which of descriptors 0, 1 and 2 are closed, as it marks a
// closed descriptor invalid; should it fail, each is asked on its own. In
// order: a free descriptor 0 would otherwise take the stand-in of 1.
void occupyClosedStandardDescriptors()
{
    pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    bool polled = repeated([&] { return ::poll(standard, 3, 0); }) >= 0;
    closedAtStart = 0;
    for (unsigned fd = 0; fd < 3; ++fd) {
        bool invalid = polled ? (standard[fd].revents & POLLNVAL) != 0
                              : ::fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF;
        if (!invalid)
            continue;
        closedAtStart |= 1U << fd;
        int opened = ::open("/dev/null", O_RDWR);
        if (opened < 0)
            opened = ::open("/", O_RDONLY | O_DIRECTORY);
        if (opened >= 0 && opened != static_cast<int>(fd)) {
            ::dup2(opened, static_cast<int>(fd));
            ::close(opened);
        }
    }
}

} // namespace posix

// Never waiting, a write takes only what the stream has room for now.
SystemError SystemPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                        std::size_t& put, Wait wait)
{
    put = 0;
    int fd = streamDescriptor(stream);
    if ((closedAtStart & (1U << fd)) != 0)
        return posixError(EBADF);
    for (;;) {
        ssize_t n = wait == Wait::never
            ? writeWithoutWaiting(outputStream(fd), bytes.data(), bytes.size())
            : repeated([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (n >= 0) {
            put = static_cast<std::size_t>(n);
            return {};
        }
        // A stream that is full: no failure, only a wait.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return lastError();
        if (wait == Wait::never)
            return {};
        waitForRoom(fd);
    }
}

// The caller writes the clearing sequence; a dumb terminal (or no TERM)
// takes no sequences, so it is left as it is.
SystemError SystemPlatform::clearTerminal(Stream, bool& cleared)
{
    const char* term = std::getenv("TERM");
    cleared = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    return {};
}

} // namespace zyl
