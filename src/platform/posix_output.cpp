// SPDX-License-Identifier: MIT
// Standard output and standard error written without a write that waits:
// a pipe or a terminal gets a description of this process's own, made
// non-blocking, so that the shell's shared one is never changed.
#include "platform/posix_output.h"
#include "platform/posix_system.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <termios.h>

namespace zyl::posix {

namespace {

#ifdef PIPE_BUF
constexpr std::size_t pipeAtomic = PIPE_BUF;
#else
constexpr std::size_t pipeAtomic = _POSIX_PIPE_BUF;
#endif

// Index 1 and 2: standard output and standard error. Written before the
// handlers are installed, only read afterwards.
OutputStream prepared[3];
bool preparedAny = false;

// A terminal answers tcgetattr, which, unlike isatty, a handler may call.
bool isTerminal(int fd)
{
    termios modes{};
    return ::tcgetattr(fd, &modes) == 0;
}

OutputStream asItIs(int fd, const struct stat& info)
{
    OutputStream stream;
    stream.fd = fd;
    stream.device = static_cast<std::uint64_t>(info.st_dev);
    stream.file = static_cast<std::uint64_t>(info.st_ino);
    bool device = S_ISCHR(info.st_mode) && !isTerminal(fd);
    stream.way = S_ISREG(info.st_mode) || S_ISBLK(info.st_mode) || device
        ? OutputStream::Way::direct
        : OutputStream::Way::whenRoom;
    return stream;
}

// Opens the file at the path for writing without waiting, if it is the one
// the descriptor has open.
int openIfSame(const char* path, const struct stat& info)
{
    int fd = repeated([&] { return ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (repeated([&] { return ::fstat(fd, &opened); }) == 0 && opened.st_dev == info.st_dev &&
        opened.st_ino == info.st_ino)
        return fd;
    ::close(fd);
    return -1;
}

// A new description of the same pipe or terminal. On Linux /proc gives one
// of any pipe, named or not; elsewhere (the portable build, no /proc) only
// a terminal has a name to open, and a pipe or a socket stays written
// through the shared description, whenever it has room.
int ownDescription(int standard, const struct stat& info)
{
    int access = repeated([&] { return ::fcntl(standard, F_GETFL); });
    if (access < 0 || (access & O_ACCMODE) == O_RDONLY)
        return -1;
#if ZYL_LINUX_CALLS
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", standard);
    if (int fd = openIfSame(path, info); fd >= 0)
        return fd;
#endif
    char terminal[longestPath];
    if (!S_ISCHR(info.st_mode) || ::ttyname_r(standard, terminal, sizeof terminal) != 0)
        return -1;
    return openIfSame(terminal, info);
}

} // namespace

void prepareOutputStreams()
{
    for (int standard : {STDOUT_FILENO, STDERR_FILENO}) {
        OutputStream& stream = prepared[standard];
        if (preparedAny && stream.way == OutputStream::Way::ownDescription)
            ::close(stream.fd);
        struct stat info {};
        if (repeated([&] { return ::fstat(standard, &info); }) < 0) {
            stream = OutputStream{standard, OutputStream::Way::whenRoom, 0, 0};
            continue;
        }
        stream = asItIs(standard, info);
        if (stream.way == OutputStream::Way::whenRoom) {
            if (int own = ownDescription(standard, info); own >= 0) {
                stream.fd = own;
                stream.way = OutputStream::Way::ownDescription;
            }
        }
    }
    preparedAny = true;
}

OutputStream outputStream(int standard)
{
    struct stat info {};
    if (repeated([&] { return ::fstat(standard, &info); }) < 0)
        return OutputStream{standard, OutputStream::Way::whenRoom, 0, 0};
    const OutputStream& stream = prepared[standard];
    if (preparedAny && stream.device == static_cast<std::uint64_t>(info.st_dev) &&
        stream.file == static_cast<std::uint64_t>(info.st_ino))
        return stream;
    // Replaced since the start (only a test does that): as it is now.
    return asItIs(standard, info);
}

ssize_t writeWithoutWaiting(const OutputStream& stream, const void* bytes, std::size_t size)
{
    if (stream.way == OutputStream::Way::whenRoom) {
        // Once a pipe has room it takes a write of this size whole, without
        // waiting; only another writer taking the room in between could
        // still make it wait.
        pollfd room{stream.fd, POLLOUT, 0};
        if (repeated([&] { return ::poll(&room, 1, 0); }) == 0) {
            errno = EAGAIN;
            return -1;
        }
        size = std::min(size, pipeAtomic);
    }
    return repeated([&] { return ::write(stream.fd, bytes, size); });
}

} // namespace zyl::posix
