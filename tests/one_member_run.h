// SPDX-License-Identifier: MIT
#pragma once

// The smallest update run, which the tests of what the system may do to a
// run start from: ANNA listed once, in a table that gives her 5.

#include "memory_platform.h"

#include <cstddef>
#include <string>

namespace zyl::testing {

inline const std::string attendance = "ANNA\r\nx\r\n";
inline const std::string oldTable = "ANNA\r\n5\r\n";
inline const std::string newTable = "ANNA\r\n6\r\n";

// The attendance file and the table of that run, put in fs.
inline void putOneMemberRun(MemoryPlatform& fs)
{
    fs.put("WIRKLICH.DA", attendance);
    fs.put("zyl.hi", oldTable);
}

// How often part stands in text.
inline std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace zyl::testing
