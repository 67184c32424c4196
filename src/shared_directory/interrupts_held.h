// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace zyl {

// Holds interrupts off while a file and its entry in the interrupt's
// removal list change together, so an interrupt never sees one without
// the other.
class InterruptsHeld {
public:
    explicit InterruptsHeld(Platform& platform) : platform_(platform)
    {
        platform_.holdInterrupts();
    }
    ~InterruptsHeld() { platform_.releaseInterrupts(); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    Platform& platform_;
};

} // namespace zyl
