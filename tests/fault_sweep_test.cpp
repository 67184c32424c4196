// SPDX-License-Identifier: MIT
// Runs the whole program once for every system call it makes, failing that
// one call, and checks after each run that the table on disk is the old one
// byte for byte or the whole new one, and that the exit status says which.

#include "failure/failure.h"
#include "memory_platform.h"
#include "platform/posix_errors.h"
#include "records/records.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

namespace zyl::testing {
namespace {

struct Fixture {
    const char* what;
    std::map<std::string, std::string> files;
    std::string table; // the name the table has on disk
    // The table's access ACL, and the directory's default one that every
    // new file there takes.
    std::string accessList{};
    std::string directoryDefault{};
};

// Long names, so that the largest fixture moves kilobytes in each file.
std::string member(int i)
{
    return "MEMBER NUMBER " + std::to_string(i) + std::string(200, '-');
}

std::string manyRecords()
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += member(i) + "\r\n" + std::to_string(i % 7) + "\r\n";
    return text;
}

std::string manyNames()
{
    std::string text;
    for (int i = 0; i < 40; i += 3)
        text += member(i) + "\r\nx\r\nNEW " + member(i) + "\r\nx\r\n";
    return text;
}

const Fixture fixtures[] = {
    {"first run", {{"WIRKLICH.DA", "ANNA\r\nx\r\nBERT\r\ny\r\n"}}, "zyl.hi"},
    {"update run",
     {{"WIRKLICH.DA", "ANNA\r\nx\r\nBERT\r\ny\r\n"}, {"zyl.hi", "BERT\r\n5\r\nCARL\r\n7\r\n"}},
     "zyl.hi"},
    {"update run under other names",
     {{"wirklich.da", "ANNA\r\nx\r\n"}, {"ZYL.HI", "ANNA\r\n1\r\n"}},
     "ZYL.HI"},
    {"update run of long names",
     {{"WIRKLICH.DA", manyNames()}, {"zyl.hi", manyRecords()}},
     "zyl.hi"},
    {"update run of a table with an access list",
     {{"WIRKLICH.DA", "ANNA\r\nx\r\n"}, {"zyl.hi", "ANNA\r\n1\r\n"}},
     "zyl.hi",
     "LIST OF THE TABLE",
     "DEFAULT OF THE DIRECTORY"},
};

struct Result {
    int status;
    std::string stdoutText;
    std::string stderrText;
    std::string table;
    std::string accessList;
};

class Sweep {
public:
    explicit Sweep(const Fixture& fixture) : fixture_(fixture)
    {
        MemoryPlatform fs;
        clean_ = runWith(fs, [](MemoryPlatform&) {});
        for (int kind = 0; kind < static_cast<int>(Call::count); ++kind)
            cleanCalls_[kind] = fs.calls(static_cast<Call>(kind));
        EXPECT_EQ(clean_.status, 0) << fixture_.what;
        old_ = fixture_.files.count(fixture_.table) != 0 ? fixture_.files.at(fixture_.table)
                                                         : std::string("<missing>");
    }

    int cleanCalls(Call call) const { return cleanCalls_[static_cast<int>(call)]; }

    Result runWith(MemoryPlatform& fs, const std::function<void(MemoryPlatform&)>& arm)
    {
        for (const auto& [name, bytes] : fixture_.files)
            fs.put(name, bytes);
        if (fs.has(fixture_.table))
            fs.files[fixture_.table].accessList = fixture_.accessList;
        fs.here.defaultAccessList = fixture_.directoryDefault;
        arm(fs);
        int status = run(fs);
        const std::string list = fs.has(fixture_.table) ? fs.files[fixture_.table].accessList : "";
        return {status, fs.stdoutText, fs.stderrText, fs.contents(fixture_.table), list};
    }

    // The promise: old table or whole new table, status and output to match.
    void check(const MemoryPlatform& fs, const Result& r, int expectedCode, Call failed,
               const std::string& label) const
    {
        SCOPED_TRACE(std::string(fixture_.what) + ", " + label);
        EXPECT_TRUE(fs.leftoverTemporaries().empty());
        EXPECT_EQ(fs.openHandles(), 0);
        EXPECT_FALSE(fs.lockHeld());
        // Nothing is left for an interrupt to remove, and what it would
        // remove changed only while interrupts were held off.
        EXPECT_TRUE(fs.removalsOnInterrupt().empty());
        EXPECT_EQ(fs.unheldRemovalChanges(), 0);
        // A lock file the run made stays only when it could not be removed,
        // and is named; one that could not be locked or put in place goes.
        bool lockLeft = fs.has(lockFileName);
        EXPECT_EQ(lockLeft, fs.failedLockRemoval() && expectedCode != 0);
        if (lockLeft) {
            EXPECT_NE(r.stderrText.find("zyl_hi: zyl.hi.lock: cannot remove the lock file: "),
                      std::string::npos)
                << r.stderrText;
        }
        EXPECT_EQ(fs.files.size(),
                  fixture_.files.size() + (old_ == "<missing>" ? 1 : 0) -
                      (r.table == "<missing>" ? 1 : 0) + (lockLeft ? 1 : 0));
        bool isOld = r.table == old_;
        bool isNew = r.table == clean_.table;
        ASSERT_TRUE(isOld || isNew) << "table afterwards:\n" << r.table;
        // Old or new, the table has the old one's access ACL.
        EXPECT_EQ(r.accessList, fixture_.accessList);
        if (r.status == 0) {
            // Only a failure in reading may pass unreported: of an attendance
            // file that is read again, of a handle that is done with, of a
            // look that is tried again; the bits given to a new lock file,
            // which are the best it can do; and the housekeeping of leftover
            // copies and of the lock file, which is named on standard error.
            // A code of 0 stands for a fault the program must get over.
            bool lockHandle = fs.failedOnLockHandle();
            if (fs.faultedAt() != 0 && expectedCode != 0) {
                EXPECT_TRUE(failed == Call::open || failed == Call::read || failed == Call::close ||
                            failed == Call::look || failed == Call::list ||
                            failed == Call::remove ||
                            (failed == Call::setPermissions && lockHandle));
                EXPECT_FALSE(fs.failedWriteClose());
                if (failed == Call::remove || (failed == Call::close && lockHandle)) {
                    EXPECT_NE(r.stderrText, "");
                }
            }
            const std::string notice = "ERROR! WIRKLICH.DA NOT FOUND ... ABORTING ...\r\n";
            bool noticed = r.stdoutText.size() >= notice.size() &&
                r.stdoutText.compare(r.stdoutText.size() - notice.size(), notice.size(), notice) ==
                    0;
            if (isNew && !isOld) {
                EXPECT_EQ(r.stdoutText, clean_.stdoutText);
            } else {
                EXPECT_TRUE(noticed) << r.stdoutText;
            }
            return;
        }
        EXPECT_EQ(r.status, expectedCode);
        char stop[24];
        std::snprintf(stop, sizeof stop, "Runtime error %03d at ", r.status);
        std::size_t at = r.stdoutText.rfind(stop);
        ASSERT_NE(at, std::string::npos) << r.stdoutText;
        EXPECT_EQ(r.stdoutText.size() - at,
                  std::string("Runtime error 000 at 0000:0000.\r\n").size());
        EXPECT_NE(r.stderrText, "");
        // A stop always has a reason; the words of error number 0 are none.
        EXPECT_EQ(r.stderrText.find(std::strerror(0)), std::string::npos) << r.stderrText;
        if (isNew && !isOld) {
            EXPECT_LT(fs.renamedAt(), fs.faultedAt()) << "a failure was reported as a loss";
            // Running again would count the day twice; the user must know.
            EXPECT_NE(r.stderrText.find(" was updated)\n"), std::string::npos) << r.stderrText;
        }
    }

private:
    const Fixture& fixture_;
    Result clean_;
    std::string old_;
    int cleanCalls_[static_cast<int>(Call::count)] = {};
};

int fittingError(Call call)
{
    switch (call) {
    case Call::open:
        return EACCES;
    case Call::create:
        return EROFS;
    case Call::write:
        return ENOSPC;
    case Call::writeStream:
        return EPIPE;
    case Call::rename:
        return EXDEV;
    default:
        return EIO;
    }
}

TEST(FaultSweep, EveryFailingCallLeavesTheOldTableOrTheWholeNewOne)
{
    int points = 0;
    for (const Fixture& fixture : fixtures) {
        Sweep sweep(fixture);
        for (int kind = 0; kind < static_cast<int>(Call::count); ++kind) {
            auto call = static_cast<Call>(kind);
            int error = fittingError(call);
            int tried = 0;
            for (int nth = 1;; ++nth) {
                MemoryPlatform fs;
                Result r =
                    sweep.runWith(fs, [&](MemoryPlatform& m) { m.failCall(call, nth, error); });
                if (fs.calls(call) < nth)
                    break;
                ++tried;
                sweep.check(fs, r, posixError(error).code(), call,
                            std::string(callName(call)) + " #" + std::to_string(nth));
            }
            EXPECT_EQ(tried, sweep.cleanCalls(call)) << fixture.what << ", " << callName(call);
            points += tried;
        }
    }
    std::cout << "fault points tried: " << points << "\n";
}

TEST(FaultSweep, WritesAcceptedInPartAreCompletedOrReportedAsDiskFull)
{
    int points = 0;
    for (const Fixture& fixture : fixtures) {
        Sweep sweep(fixture);
        for (std::size_t accepted : {std::size_t{0}, std::size_t{1}, std::size_t{127}}) {
            for (int nth = 1; nth <= sweep.cleanCalls(Call::write); ++nth) {
                MemoryPlatform fs;
                Result r =
                    sweep.runWith(fs, [&](MemoryPlatform& m) { m.shortenWrite(nth, accepted); });
                sweep.check(fs, r, accepted == 0 ? failure::diskFull : 0, Call::write,
                            "write #" + std::to_string(nth) + " takes " + std::to_string(accepted));
                ++points;
            }
        }
    }
    std::cout << "short-write points tried: " << points << "\n";
}

TEST(FaultSweep, UnfinishedCopyThatCannotBeRemovedIsNamed)
{
    for (const Fixture& fixture : fixtures) {
        Sweep sweep(fixture);
        MemoryPlatform fs;
        Result r = sweep.runWith(fs, [](MemoryPlatform& m) {
            m.failCall(Call::write, 1, ENOSPC);
            m.failCall(Call::remove, 1, EIO);
        });
        SCOPED_TRACE(fixture.what);
        EXPECT_EQ(r.status, failure::diskFull);
        std::string old = fixture.files.count(fixture.table) != 0 ? fixture.files.at(fixture.table)
                                                                  : std::string("<missing>");
        EXPECT_EQ(r.table, old);
        ASSERT_EQ(fs.leftoverTemporaries().size(), 1u);
        std::string leftover = fs.leftoverTemporaries()[0];
        EXPECT_NE(r.stderrText.find("zyl_hi: " + leftover +
                                    ": cannot remove this unfinished copy of the table: "),
                  std::string::npos)
            << r.stderrText;
    }
}

} // namespace
} // namespace zyl::testing
