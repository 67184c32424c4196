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

// Blocks every signal for its lifetime. Inside holdInterrupts they are
// already blocked, so no sigprocmask.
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
