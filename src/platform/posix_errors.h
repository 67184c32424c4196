// SPDX-License-Identifier: MIT
#pragma once

#include "platform/system_error.h"

#include <cerrno>

namespace zyl {

// The in-memory platform of the tests speaks these numbers on every
// system, so it maps them here too.
inline SystemError posixError(int error)
{
    using namespace failure;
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

} // namespace zyl
