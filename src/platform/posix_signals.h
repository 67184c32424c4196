// SPDX-License-Identifier: MIT
#pragma once

// The interrupt handling of the POSIX platform, as its other parts use it.

#include <csignal>

namespace zyl::posix {

// Which of descriptors 0, 1 and 2 are closed, bit n for descriptor n.
unsigned closedStandardDescriptors();
// Puts something harmless in a standard descriptor that was closed.
void occupyClosed(int fd);

// Installs the handler that ends a run at an interrupt; see posix_signals.cpp.
void installInterruptHandlers();

// Keeps every signal away for the life of the object; within a hold of
// the interrupts they are blocked already, so it asks the system nothing.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    bool needed_;
    sigset_t saved_{};
};

} // namespace zyl::posix
