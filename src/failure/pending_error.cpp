// SPDX-License-Identifier: MIT
#include "failure/pending_error.h"

namespace zyl {

// Turns a SystemError into words and then into the held failure. The first condition that matches
// gives the program's own sentence, and any other error goes to the platform for its words. The
// purpose of the call is put in front, and the result is held under the error's code.
std::string_view describeSystemError(Platform& platform, SystemError error)
{
    if (error.is(SystemError::Condition::writeCutShort))
        return "the system accepted only part of a write";
    if (error.is(SystemError::Condition::isDirectory))
        return "Is a directory";
    if (error.is(SystemError::Condition::replacedMeanwhile))
        return "another program replaced the file during the run; nothing was changed; run "
               "zyl_hi again";
    if (error.is(SystemError::Condition::notRegularFile))
        return "not a regular file; it is not read";
    if (error.is(SystemError::Condition::directoryRemoved))
        return "the directory the run was started in has been removed; change to the club's "
               "directory and run zyl_hi again";
    if (error.is(SystemError::Condition::readingsDiffer))
        return "another program replaced or wrote the file during the run; nothing was changed; "
               "run zyl_hi again";
    if (error.is(SystemError::Condition::linkNotFollowed))
        return "a link made by another user in a directory that others may write; it is not "
               "followed";
    return platform.describeError(error);
}

TextBuilder<512> systemErrorReason(Platform& platform, SystemError error, std::string_view doing)
{
    TextBuilder<512> reason;
    // With doing "open" and a directory error the text is "open: Is a directory"; an empty doing
    // adds no lone ": " in front.
    if (!doing.empty())
        reason.add(doing).add(": ");
    reason.add(describeSystemError(platform, error));
    return reason;
}

void PendingError::holdSystemError(Platform& platform, SystemError error, std::string_view file,
                                   std::string_view doing)
{
    // The built reason is a temporary that lives until hold returns, by which time hold has added
    // its text to its own builder.
    hold(error.code(), file, systemErrorReason(platform, error, doing).view());
}

} // namespace zyl
