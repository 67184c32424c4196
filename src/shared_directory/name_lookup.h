// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace zyl {

// Finds an entry of the directory whose name equals wanted when upper and lower
// case letters are taken as the same, for files copied from a system that
// does not tell them apart. Of several, the first in byte order wins. The
// name found is copied into found (NUL-terminated), or found is left empty
// when there is none; exactListed tells whether the wanted name itself is
// an entry. Returns the error of reading the directory, if any.
SystemError findNameIgnoringCase(Platform& platform, Handle directory, std::string_view wanted,
                                 std::span<char> found, bool& exactListed);

} // namespace zyl
