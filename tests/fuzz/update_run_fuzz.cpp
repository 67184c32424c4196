// SPDX-License-Identifier: MIT
// Whole runs on fuzzed attendance and table bytes (split at the first NUL
// byte; without one there is no table and the run is a first run). The
// table afterwards is the old one or a well-formed new one.

#include "memory_platform.h"
#include "run/run.h"

#include <cstdlib>
#include <string>

namespace {

// A table the program wrote: name and score line pairs, CR LF ended, no
// empty name, at most 100 records.
bool wellFormed(const std::string& table)
{
    std::size_t at = 0;
    int records = 0;
    while (at < table.size()) {
        std::size_t nameEnd = table.find("\r\n", at);
        if (nameEnd == std::string::npos || nameEnd == at)
            return false;
        std::size_t scoreEnd = table.find("\r\n", nameEnd + 2);
        if (scoreEnd == std::string::npos || scoreEnd == nameEnd + 2)
            return false;
        at = scoreEnd + 2;
        ++records;
    }
    return records <= 100;
}

// Whether a file is refused for its form, judged here on its own terms:
// a UTF-16 byte-order mark, line feeds but no carriage return before the
// first byte 26, or a byte above 32 after it.
bool refused(const std::string& file)
{
    if (file.rfind("\xFF\xFE", 0) == 0 || file.rfind("\xFE\xFF", 0) == 0)
        return true;
    std::size_t mark = file.find('\x1a');
    std::string data = file.substr(0, mark);
    if (data.find('\n') != std::string::npos && data.find('\r') == std::string::npos)
        return true;
    if (mark == std::string::npos)
        return false;
    for (std::size_t i = mark; i < file.size(); ++i) {
        if (static_cast<unsigned char>(file[i]) > ' ')
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\0');
    zyl::testing::MemoryPlatform fs;
    fs.put("WIRKLICH.DA", input.substr(0, split));
    std::string old = "<missing>";
    if (split != std::string::npos) {
        old = input.substr(split + 1);
        fs.put("zyl.hi", old);
    }
    int status = zyl::run(fs);
    std::string after = fs.contents("zyl.hi");
    bool valid = status == 0 || status == 106 || status == 201;
    bool whole = after == old || (status == 0 && wellFormed(after));
    if (!valid || !whole || !fs.leftoverTemporaries().empty() || fs.openHandles() != 0)
        std::abort();
    if (status != 0 && fs.stdoutText.find("Runtime error ") == std::string::npos)
        std::abort();
    // A refused attendance file stops the start before any console text; a
    // refused table stops its load, before any text too, unless the
    // attendance file stopped the run first.
    const std::string attendanceStop = "Runtime error 106 at 0003:0005.\r\n";
    const std::string tableStop = "Runtime error 106 at 0004:0005.\r\n";
    if (refused(input.substr(0, split))) {
        if (status != 106 || fs.stdoutText != attendanceStop || after != old)
            std::abort();
    } else if (split != std::string::npos && refused(old) && status != 201) {
        if (status != 106 || fs.stdoutText != tableStop || after != old)
            std::abort();
    } else if (status == 106 &&
               (fs.stdoutText.ends_with(attendanceStop) || fs.stdoutText.ends_with(tableStop))) {
        // Names echoed by a first run may read like a stop line; the stop
        // itself is the last line of a run that stopped.
        std::abort();
    }
    return 0;
}
