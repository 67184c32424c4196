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
    return 0;
}
