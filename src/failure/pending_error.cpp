// SPDX-License-Identifier: MIT
#include "failure/pending_error.h"

#include "failure/failure_codes.h"

namespace zyl {

void IoContext::holdSystemError(int error, std::string_view file, std::string_view doing)
{
    TextBuilder<512> reason;
    if (!doing.empty())
        reason.add(doing).add(": ");
    if (error == writeAcceptedInPart)
        reason.add("the system accepted only part of a write");
    else
        reason.add(platform.describeError(error));
    pending.hold(error == writeAcceptedInPart ? failure::diskFull : codeForSystemError(error), file,
                 reason.view());
}

} // namespace zyl
