// SPDX-License-Identifier: MIT
#pragma once

#include "platform/system_error.h"

namespace zyl {

// A POSIX error number as the program's failure code, the number kept for
// its own words. The in-memory test platform speaks the same numbers, so
// the tests hold this mapping to the codes too.
SystemError posixError(int error);

// The error number of an exceeded disk quota, where the C library has
// one; 0 where it has not.
int quotaExceededError();

} // namespace zyl
