// SPDX-License-Identifier: MIT
#include "shared_directory/busy_wait.h"

#include <algorithm>

namespace zyl {

bool BusyWait::again(SystemError& error)
{
    if (!error.is(SystemError::Condition::busyForAMoment))
        return false;
    std::uint64_t now = platform_.monotonicMilliseconds();
    // Zero marks the first busy answer, so the time the first call took is not counted.
    if (pause_ == 0) {
        start_ = now;
        pause_ = firstPauseMilliseconds;
    }
    std::uint64_t waited = now - start_;
    if (waited >= patienceMilliseconds) {
        error = SystemError(failure::sharingViolation, error.native(),
                            SystemError::Condition::busyForAMoment);
        return false;
    }
    // Cannot wrap, since waited is below the limit here. Pauses run 10, 20, 40, 80, 160, then 250,
    // the last cut to what is left.
    auto left = static_cast<unsigned>(patienceMilliseconds - waited);
    platform_.sleepMilliseconds(std::min(pause_, left));
    pause_ = std::min(pause_ * 2, longestPauseMilliseconds);
    return true;
}

} // namespace zyl
