// SPDX-License-Identifier: MIT
#include "platform/posix_errors.h"

#include <cerrno>

namespace zyl {

SystemError posixError(int error)
{
    using namespace systemFailure;
    switch (error) {
    case 0:
        return {};
    case ENOENT:
        return {fileNotFound, error};
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return {pathNotFound, error};
    case EMFILE:
    case ENFILE:
        return {tooManyOpenFiles, error};
    case EACCES:
    case EPERM:
    case EISDIR:
        return {accessDenied, error};
    // A file that another process holds open in a way that shuts others out.
    case EBUSY:
        return {sharingViolation, error};
    case ENOSPC:
    case EFBIG:
// Not every C library knows of disk quotas.
#ifdef EDQUOT
    case EDQUOT:
#endif
        return {diskFull, error};
    case EROFS:
        return {readOnlyFileSystem, error};
    case ENXIO:
    case ENODEV:
        return {notReady, error};
    case EEXIST:
        return {generalFailure, error, SystemError::Condition::nameTaken};
    default:
        return {generalFailure, error};
    }
}

int quotaExceededError()
{
#ifdef EDQUOT
    return EDQUOT;
#else
    return 0;
#endif
}

} // namespace zyl
