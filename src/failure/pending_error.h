// SPDX-License-Identifier: MIT
#pragma once

#include "failure/outcome.h"
#include "platform/platform.h"
#include "text/text_builder.h"

#include <cstdint>
#include <string_view>

namespace zyl {

// The run's one held failure: its code, and the file and reason that the
// stop's diagnostic names.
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

    // Holds the code of a failed system call on the named file; what the
    // call was for, when given, goes before the system's own words.
    void holdSystemError(Platform& platform, SystemError error, std::string_view file,
                         std::string_view doing = {});

    std::uint16_t take()
    {
        std::uint16_t taken = code_;
        code_ = 0;
        return taken;
    }

    // A checked step: stops the run when a code is held.
    Outcome stopIfHeld(Location where) const
    {
        return held() ? Outcome::stopped(code_, where) : Outcome::proceed();
    }

private:
    std::uint16_t code_ = 0;
    TextBuilder<256> file_;
    TextBuilder<512> reason_;
};

// The system's own words for a failed call, or the program's where the
// system gave none.
std::string_view describeSystemError(Platform& platform, SystemError error);

// "DOING: the system's words", or the words alone without a doing.
TextBuilder<512> systemErrorReason(Platform& platform, SystemError error, std::string_view doing);

// What every file of a run shares: the platform, and the held failure that
// gates them all.
struct IoContext {
    Platform& platform;
    PendingError pending;

    // PendingError::holdSystemError on this run's platform.
    void holdSystemError(SystemError error, std::string_view file, std::string_view doing = {})
    {
        pending.holdSystemError(platform, error, file, doing);
    }
};

} // namespace zyl
