// SPDX-License-Identifier: MIT
// The one mapping of error numbers onto the program's codes, and their words.
#include "platform/posix_errors.h"

#include "platform/system_platform.h"

#include <cerrno>
#include <cstring>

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

// The C library's own words for the number.
std::string_view SystemPlatform::describeError(SystemError error)
{
    return std::strerror(error.native());
}

} // namespace zyl
