// SPDX-License-Identifier: MIT
// The console: the standard streams, their writes and what a terminal needs.
#include "platform/posix_output.h"
#include "platform/posix_platform.h"
#include "platform/posix_signals.h"
#include "platform/posix_system.h"

#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace zyl {

using namespace posix;

namespace {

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

// Which of descriptors 0, 1 and 2 are closed, bit n for descriptor n. One
// poll answers for the three, as it marks a closed descriptor invalid;
// should it fail, each is asked on its own.
unsigned closedStandardDescriptors()
{
    pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    bool polled = repeated([&] { return ::poll(standard, 3, 0); }) >= 0;
    unsigned closed = 0;
    for (unsigned fd = 0; fd < 3; ++fd) {
        bool invalid = polled ? (standard[fd].revents & POLLNVAL) != 0
                              : ::fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF;
        closed |= invalid ? 1U << fd : 0U;
    }
    return closed;
}

// Puts something harmless in a standard descriptor that was closed.
void occupyClosed(int fd)
{
    int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0)
        opened = ::open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
}

} // namespace posix

SystemError PosixPlatform::writeStream(Stream stream, std::span<const std::uint8_t> bytes,
                                       std::size_t& put)
{
    put = 0;
    if ((stream == Stream::output && outputClosed_) || (stream == Stream::error && errorClosed_))
        return posixError(EBADF);
    int fd = streamDescriptor(stream);
    for (;;) {
        ssize_t n = repeated([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (n >= 0) {
            put = static_cast<std::size_t>(n);
            return {};
        }
        // A non-blocking descriptor that is full: no failure, only a wait.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return lastError();
        waitForRoom(fd);
    }
}

// Each write takes only what the stream can take without waiting, so
// written moves with it while interrupts are deferred: an interrupt
// neither repeats nor drops a byte, and acts only while the run waits for
// room, between writes.
SystemError PosixPlatform::writeConsole(ConsoleBytes& console)
{
    if (outputClosed_)
        return posixError(EBADF);
    const OutputStream stream = outputStream(STDOUT_FILENO);
    for (;;) {
        std::size_t from = console.written;
        std::size_t to = console.collected;
        if (from >= to)
            return {};
        deferInterrupts();
        ssize_t put = writeWithoutWaiting(stream, console.bytes + from, to - from);
        int error = errno;
        if (put > 0)
            console.written = from + static_cast<std::size_t>(put);
        bool full = put < 0 && (error == EAGAIN || error == EWOULDBLOCK);
        if (full)
            waitForRoomLettingInterruptsThrough(stream.fd);
        allowInterrupts();
        if (put == 0)
            return SystemError::writeTookNothing();
        if (put < 0 && !full)
            return posixError(error);
    }
}

bool PosixPlatform::isTerminal(Stream stream)
{
    return ::isatty(streamDescriptor(stream)) == 1;
}

// The caller writes the clearing sequence; a dumb terminal (or no TERM)
// takes no sequences, so it is left as it is.
SystemError PosixPlatform::clearTerminal(Stream, bool& cleared)
{
    const char* term = std::getenv("TERM");
    cleared = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
    return {};
}

} // namespace zyl
