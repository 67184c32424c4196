// SPDX-License-Identifier: MIT
#pragma once

#include "failure/outcome.h"
#include "failure/text_builder.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace zyl {

// The one failure code of the whole program, with the file it concerns
// and the reason in words for the diagnostic line of a stop.
class PendingError {
public:
    [[nodiscard]] bool held() const { return code_ != 0; }
    [[nodiscard]] std::uint16_t code() const { return code_; }
    [[nodiscard]] std::string_view file() const { return file_.view(); }
    [[nodiscard]] std::string_view reason() const { return reason_.view(); }

    // Replaces whatever was held before.
    void hold(std::uint16_t code, std::string_view file, std::string_view reason)
    {
        code_ = code;
        file_ = {};
        file_.add(file);
        reason_ = {};
        reason_.add(reason);
    }

    std::uint16_t take()
    {
        std::uint16_t taken = code_;
        code_ = 0;
        return taken;
    }

    // A checked step: stops the run when a code is held.
    Outcome check(Location where) const
    {
        return held() ? Outcome::stopped(code_, where) : Outcome::proceed();
    }

private:
    std::uint16_t code_ = 0;
    TextBuilder<256> file_;
    TextBuilder<512> reason_;
};

// Stands in for the system's error number when a write was accepted only
// in part and the rest was refused without one.
inline constexpr int writeAcceptedInPart = -1;

// What every file of a run shares: the system underneath and the failure
// code that gates them all.
struct IoContext {
    Platform& platform;
    PendingError pending;

    // Holds the code for a failed system call on the named file; what the
    // call was for, when given, goes before the system's own words.
    void holdSystemError(int error, std::string_view file, std::string_view doing = {});
};

// Repeats a system call that an interrupted wait cut short.
template <typename Call> int retryInterrupted(Call call)
{
    int error;
    do {
        error = call();
    } while (error == EINTR);
    return error;
}

} // namespace zyl
