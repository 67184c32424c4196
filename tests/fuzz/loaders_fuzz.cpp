// SPDX-License-Identifier: MIT
// Both loaders on arbitrary bytes: they stay within their lists and leave
// the slot after the last entry blank.

#include "memory_platform.h"
#include "records/records.h"
#include "textio/console.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zyl;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    testing::MemoryPlatform fs;
    fs.readChunk = 1 + size % 7;
    fs.put("WIRKLICH.DA", bytes);
    fs.put("zyl.hi", bytes);
    IoContext io{fs, {}};
    Console console(io);
    TextFile file(io);

    AttendanceList list;
    Outcome attendance =
        loadAttendance(io, file, console, list, AttendanceLoad::first, Location{0x0001, 0x0002});
    // 201 for too many names, 106 for a file refused for its form.
    if (attendance.endsRun() && attendance.code() != 201 && attendance.code() != 106)
        std::abort();
    if (list.count < 0 || list.count > maxAttendees ||
        !list.names[static_cast<std::size_t>(list.count)].empty())
        std::abort();
    file.abandon();
    io.pending.take();

    ScoreTable table;
    file.assign("zyl.hi");
    if (!file.openForReading())
        std::abort();
    Outcome loaded = loadScoreTable(io, file, table);
    if (loaded.endsRun() && loaded.code() != 201 && loaded.code() != 106)
        std::abort();
    if (table.count < 0 || table.count > maxRecords)
        std::abort();
    // A load that stops half-way through a record ends the run; one that
    // completes leaves the slot after the last record blank.
    const ScoreEntry& blank = table.entries[static_cast<std::size_t>(table.count)];
    if (!loaded.endsRun() && (!blank.name.empty() || blank.score != 0))
        std::abort();
    file.abandon();
    return 0;
}
