// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <string_view>

namespace zyl {

// What an interrupt that ends the run removes, and what it hands over: the
// process's one InterruptPlan, which the platform's handler carries out. A
// file and its entry change together, with interrupts deferred
// (InterruptsDeferred) for both.
namespace interruptRegistry {

// Empties the plan and has the platform follow it from now on.
void start(Platform& platform);
// The named file of the directory is removed by an interrupt from now on;
// the newest entry goes first.
SystemError listForRemoval(Handle directory, std::string_view name);
void forget(Handle directory, std::string_view name);
// What an interrupt writes on standard error; empty for nothing.
void setNotice(std::string_view text);
// The console output an interrupt hands to standard output, before the
// notice; nullptr for none.
void handOver(const ConsoleBytes* console);

} // namespace interruptRegistry

// Defers interrupts while a file and its entry in the plan change together,
// so that an interrupt never sees one without the other.
class InterruptsDeferred {
public:
    explicit InterruptsDeferred(Platform& platform) : platform_(platform)
    {
        platform_.deferInterrupts();
    }
    ~InterruptsDeferred() { platform_.allowInterrupts(); }
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

private:
    Platform& platform_;
};

} // namespace zyl
