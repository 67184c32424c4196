// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace zyl {

// Keeps interrupts from acting while a file and its removal at an
// interrupt change together: a file made but not yet listed for removal,
// or removed but still listed, is never left to an interrupt.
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
