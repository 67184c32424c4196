// SPDX-License-Identifier: MIT
#pragma once

// What the POSIX platform does at its start: the standard descriptors
// (posix_console.cpp) and the interrupt handlers (posix_signals.cpp).

namespace zyl::posix {

// Puts something harmless in each standard descriptor that was closed.
void occupyClosedStandardDescriptors();

// Installs the handler that ends a run at an interrupt; see posix_signals.cpp.
void installInterruptHandlers();

} // namespace zyl::posix
