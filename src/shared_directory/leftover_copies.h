// SPDX-License-Identifier: MIT
#pragma once

#include "shared_directory/file_place.h"

namespace zyl {

// Removes the copies of the file that runs cut off before their end (a
// kill that cannot be caught, a power loss) left beside it, in the
// directory where it was found, each named on standard error. Sound only
// under the run lock: then no other run can still be writing one. Only a
// regular file is such a copy; anything else under such a name stays.
void removeLeftoverCopies(Platform& platform, const FilePlace& file);

} // namespace zyl
