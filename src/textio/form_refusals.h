// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "textio/text_file.h"

namespace zyl {

// A loader's checks of a file's form, before its first line and after its
// last: the forms the line rules would read without complaint but not as
// their writer meant (text_format_scan.h). Each holds 106, with what is
// wrong and what to do, and answers true when the bytes show such a form.
// The first reads the whole first transfer of a file just opened and
// passes over a UTF-8 byte-order mark; the second, once the data has
// ended, reads whatever of the file is left. A read failure stays held as
// it is.
bool refusedBeforeFirstLine(TextFile& file, PendingError& pending);
bool refusedAfterLastLine(TextFile& file, PendingError& pending);

} // namespace zyl
