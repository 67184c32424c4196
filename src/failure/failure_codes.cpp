// SPDX-License-Identifier: MIT
#include "failure/failure_codes.h"

#include <cerrno>

namespace zyl {

std::uint16_t codeForSystemError(int error)
{
    switch (error) {
    case ENOENT:
        return failure::fileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
        return failure::accessDenied;
    // A file that another process holds open in a way that shuts others out.
    case EBUSY:
        return failure::sharingViolation;
    case ENOSPC:
    case EFBIG:
// Not every C library knows of disk quotas.
#ifdef EDQUOT
    case EDQUOT:
#endif
        return failure::diskFull;
    case EROFS:
        return 150;
    case ENXIO:
    case ENODEV:
        return 152;
    default:
        return failure::generalFailure;
    }
}

} // namespace zyl
