// SPDX-License-Identifier: MIT
#pragma once

// What the POSIX platform does at its start: the standard descriptors
// (posix_console.cpp) and the interrupt handlers (posix_signals.cpp), and
// the wait of a console write.

namespace zyl::posix {

// Which of descriptors 0, 1 and 2 are closed, bit n for descriptor n.
unsigned closedStandardDescriptors();
// Puts something harmless in a standard descriptor that was closed.
void occupyClosed(int fd);

// Installs the handler that ends a run at an interrupt; see posix_signals.cpp.
void installInterruptHandlers();
// Within deferInterrupts: waits until the descriptor can take more, letting
// interrupts through for the time of the wait alone.
void waitForRoomLettingInterruptsThrough(int fd);

} // namespace zyl::posix
