// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"

#include <array>

namespace zyl {

// Every place a run can stop, in the order in which the README and the
// manual page list them.
namespace stops {
// Gives each stopping place a fixed pair of part and step, which an Outcome carries to the stop
// message. There tableOpen, for example, reads 0001:0004. The constants rise by part and then by
// step, and the array at the end repeats them in that same order.
inline constexpr Location startAttendance{0x0001, 0x0002};
inline constexpr Location runLock{0x0001, 0x0003};
inline constexpr Location tableOpen{0x0001, 0x0004};
inline constexpr Location firstRunBox{0x0002, 0x0001};
// The step goes from 1 to 3 here: numbers within a part may skip, so a location cannot be worked
// out from its place in the list.
inline constexpr Location firstRunLoad{0x0002, 0x0003};
inline constexpr Location firstRunCreate{0x0002, 0x0004};
inline constexpr Location firstRunRecord{0x0002, 0x0005};
inline constexpr Location firstRunClose{0x0002, 0x0006};
inline constexpr Location attendanceTooLong{0x0003, 0x0004};
inline constexpr Location attendanceForm{0x0003, 0x0005};
inline constexpr Location tableEndTest{0x0004, 0x0001};
inline constexpr Location tableName{0x0004, 0x0002};
inline constexpr Location tableScore{0x0004, 0x0003};
// Steps 4 and 5 stand for too long and form in this part as in part 3, so only the part tells the
// two inputs apart.
inline constexpr Location tableTooLong{0x0004, 0x0004};
inline constexpr Location tableForm{0x0004, 0x0005};
inline constexpr Location updateAttendance{0x0005, 0x0002};
inline constexpr Location updateHeading{0x0005, 0x0003};
inline constexpr Location updateRaiseDot{0x0005, 0x0004};
inline constexpr Location updateRaiseDone{0x0005, 0x0005};
inline constexpr Location updateTableClose{0x0005, 0x0006};
inline constexpr Location updateRankHeading{0x0005, 0x0007};
inline constexpr Location updateCreate{0x0005, 0x0008};
inline constexpr Location updateBox{0x0005, 0x0009};
// Steps are hexadecimal: 0x000A is the tenth, right after 0x0009.
inline constexpr Location updatePass1{0x0005, 0x000A};
inline constexpr Location updatePass2Heading{0x0005, 0x000B};
inline constexpr Location updatePass2Attendance{0x0005, 0x000C};
inline constexpr Location updatePass2{0x0005, 0x000D};
inline constexpr Location updateCommit{0x0005, 0x000E};
inline constexpr Location updateBanner{0x0005, 0x000F};
inline constexpr Location rankingDot{0x0006, 0x0001};
inline constexpr Location rankingFinished{0x0006, 0x0002};
inline constexpr Location consoleAtEnd{0x0007, 0x0001};

// The element type and the length are deduced from the list, so a constant added above joins the
// array only when it is named here too.
inline constexpr std::array all = {
    startAttendance,       runLock,        tableOpen,      firstRunBox,       firstRunLoad,
    firstRunCreate,        firstRunRecord, firstRunClose,  attendanceTooLong, attendanceForm,
    tableEndTest,          tableName,      tableScore,     tableTooLong,      tableForm,
    updateAttendance,      updateHeading,  updateRaiseDot, updateRaiseDone,   updateTableClose,
    updateRankHeading,     updateCreate,   updateBox,      updatePass1,       updatePass2Heading,
    updatePass2Attendance, updatePass2,    updateCommit,   updateBanner,      rankingDot,
    rankingFinished,       consoleAtEnd,
};
} // namespace stops

} // namespace zyl
