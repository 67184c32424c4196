// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace zyl {

// Waits out another program that has a file open for a moment: a virus
// scanner, an indexer or a sync client opens every fresh file briefly and
// keeps other programs out meanwhile. A call that meets that is tried
// again, after pauses that double, for about two seconds in all; when the
// time is up, the failure is a sharing violation, whatever the system
// first called it.
//
//     BusyWait wait(os);
//     do error = os.call(...); while (wait.again(error));
class BusyWait {
public:
    static constexpr unsigned firstPauseMilliseconds = 10;
    static constexpr unsigned longestPauseMilliseconds = 250;
    static constexpr unsigned patienceMilliseconds = 2000;

    explicit BusyWait(Platform& platform) : platform_(platform) {}

    // True, after a pause, when the call should be tried again; false when
    // it is done with, and then error is what the caller holds.
    bool again(SystemError& error);

private:
    Platform& platform_;
    std::uint64_t start_ = 0;
    unsigned pause_ = 0;
};

} // namespace zyl
