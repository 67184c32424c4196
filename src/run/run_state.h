#pragma once

#include "records/records.h"
#include "textio/pending_error.h"
#include "textio/text_file.h"

namespace zyl {

// Everything a run works on; it lives from the start to the end of the run.
struct RunState {
    explicit RunState(Platform& platform)
        : io{platform, {}}, console(io, BindToConsole{}), attendanceFile(io), tableFile(io)
    {
    }

    IoContext io;
    TextFile console;
    TextFile attendanceFile;
    TextFile tableFile;
    AttendanceList attendance;
    ScoreTable table;
};

namespace at {
inline constexpr Location tableOpen{0x0001, 0x0004};
inline constexpr Location consoleAtEnd{0x0007, 0x0001};
} // namespace at

Outcome runFirst(RunState& state);
Outcome runUpdate(RunState& state);

} // namespace zyl
