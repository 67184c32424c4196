// SPDX-License-Identifier: MIT
#pragma once

// How the console's bytes and the interrupt's notice reach standard output
// and standard error with writes that never wait on another process, so
// that a write can run with interrupts deferred and the interrupt handler
// can keep to its time (posix_output.cpp).

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace zyl::posix {

// A standard stream as these writes see it.
struct OutputStream {
    enum class Way : std::uint8_t {
        // A regular file or a device that is no terminal: a write never
        // waits for another process.
        direct,
        // fd is a description of the stream's pipe or terminal of this
        // process's own, made non-blocking.
        ownDescription,
        // A pipe, socket or terminal without a description of its own:
        // written only when it has room, at most a pipe's atomic amount.
        whenRoom,
    };
    int fd = -1;
    Way way = Way::whenRoom;
    // Which file the standard descriptor was when the stream was prepared.
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

// Prepares standard output and standard error, before any handler can
// run.
void prepareOutputStreams();
// The stream of standard descriptor 1 or 2 as prepared, while the
// descriptor is still that file; else the descriptor itself. Only
// async-signal-safe calls.
OutputStream outputStream(int standard);
// Writes what the stream takes now, never waiting: -1 with EAGAIN when it
// has no room. A write cut short by a signal is repeated.
ssize_t writeWithoutWaiting(const OutputStream& stream, const void* bytes, std::size_t size);

} // namespace zyl::posix
