// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"
#include "text/text_builder.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace zyl {

// The program's own failure codes, beside the system's (system_error.h).
namespace failure {
inline constexpr std::uint16_t unknownOption = 64, fileNotOpen = 103, notOpenForReading = 104,
                               notOpenForWriting = 105, malformedNumber = 106, tooManyEntries = 201;

// As the README and the manual page list them.
inline constexpr std::uint16_t all[] = {
    fileNotFound,      pathNotFound,      tooManyOpenFiles, accessDenied,
    sharingViolation,  unknownOption,     diskFull,         fileNotOpen,
    notOpenForReading, notOpenForWriting, malformedNumber,  readOnlyFileSystem,
    notReady,          generalFailure,    tooManyEntries,   interrupted,
};
} // namespace failure

// Where a checked step sits, shown in the stop message as PPPP:SSSS.
struct Location {
    std::uint16_t part = 0;
    std::uint16_t step = 0;
};

// What a step tells its caller: go on, the run is over (status 0), or the
// run stops with a failure code. Every caller hands an ending up unchanged.
class [[nodiscard]] Outcome {
public:
    static constexpr Outcome proceed() { return Outcome(Kind::proceed, 0, {}); }
    static constexpr Outcome finished() { return Outcome(Kind::finished, 0, {}); }
    static constexpr Outcome stopped(std::uint16_t code, Location where)
    {
        return Outcome(Kind::stopped, code, where);
    }

    [[nodiscard]] constexpr bool endsRun() const { return kind_ != Kind::proceed; }
    [[nodiscard]] constexpr bool isStop() const { return kind_ == Kind::stopped; }
    [[nodiscard]] constexpr std::uint16_t code() const { return code_; }
    [[nodiscard]] constexpr Location where() const { return where_; }

private:
    enum class Kind : std::uint8_t { proceed, finished, stopped };

    constexpr Outcome(Kind kind, std::uint16_t code, Location where)
        : kind_(kind), code_(code), where_(where)
    {
    }

    Kind kind_;
    std::uint16_t code_;
    Location where_;
};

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
        file_.clear().add(file);
        reason_.clear().add(reason);
    }

    std::uint16_t take() { return std::exchange(code_, 0); }

    Outcome stopIfHeld(Location where) const
    {
        return held() ? Outcome::stopped(code_, where) : Outcome::proceed();
    }

private:
    std::uint16_t code_ = 0;
    TextBuilder<256> file_;
    TextBuilder<512> reason_;
};

// What every file of a run shares: the platform, and the held failure that
// gates them all.
struct IoContext {
    Platform& platform;
    PendingError pending;

    // The reason is what the call was for, when given, and the system's words.
    void holdSystemError(SystemError error, std::string_view file, std::string_view doing = {});
};

// The system's words for a failed call, or the program's where it has none.
std::string_view describeSystemError(Platform& platform, SystemError error);

inline constexpr std::string_view programName = "zyl_hi";

// "zyl_hi: FILE: reason" and the line end, which is never cut.
TextBuilder<1024> diagnosticLine(std::string_view file, std::string_view reason,
                                 std::string_view lineEnd);

// Writes all of the text; writeTookNothing when the stream takes nothing more.
SystemError writeToStream(Platform& platform, Stream stream, std::string_view text);

// Each '\n' goes out as the system's own line end; a oneLine text is one
// line whatever '\n' it holds, and gets that line end. A terminal is shown
// every other control as \xNN; a pipe or a file gets the bytes as they are.
SystemError writeMessageLines(Platform& platform, Stream stream, std::string_view text,
                              bool oneLine = false);

// "Runtime error CCC at PPPP:SSSS." to standard output, where the run's
// own output went.
void writeStopMessage(Platform& platform, Outcome stop);

// The diagnostic line to standard error, as one line: the file is a path
// that may hold any byte.
void writeDiagnostic(Platform& platform, std::string_view file, std::string_view reason);
void writeDiagnostic(Platform& platform, std::string_view file, std::string_view doing,
                     SystemError error);

} // namespace zyl
