// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "textio/text_file.h"

#include <initializer_list>
#include <string_view>

namespace zyl {

// Writes each text as a console line, checked after each one.
inline Outcome writeLines(TextFile& console, const PendingError& pending,
                          std::initializer_list<std::string_view> lines, Location where)
{
    for (std::string_view line : lines) {
        console.writeText(line);
        console.endLine();
        if (auto o = pending.stopIfHeld(where); o.ends())
            return o;
    }
    return Outcome::proceed();
}

} // namespace zyl
