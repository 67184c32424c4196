// SPDX-License-Identifier: MIT
#pragma once

// The loaders on their own, against the in-memory platform: a console, a
// file to load from and the two lists to load into.

#include "memory_platform.h"
#include "records/records.h"
#include "textio/console.h"

#include <gtest/gtest.h>

#include <string>

namespace zyl::testing {

class LoaderFixture : public ::testing::Test {
protected:
    MemoryPlatform fs;
    IoContext io{fs, {}};
    Console console{io};
    TextFile file{io};
    AttendanceList list;
    ScoreTable table;

    // Loads the bytes as the table into whatever the table holds now, so
    // that what an earlier load left shows.
    Outcome loadTable(const std::string& bytes)
    {
        fs.put("zyl.hi", bytes);
        file.assign("zyl.hi");
        EXPECT_TRUE(file.openForReading());
        return loadScoreTable(io, file, table);
    }

    // Loads the attendance file into whatever the list holds now.
    Outcome loadList(AttendanceLoad load = AttendanceLoad::first)
    {
        return loadAttendance(io, file, console, list, load, stops::startAttendance);
    }

    std::string shown()
    {
        EXPECT_FALSE(console.flush().failed());
        return fs.stdoutText;
    }
};

} // namespace zyl::testing
