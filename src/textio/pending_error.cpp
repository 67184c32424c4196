/*
 * Holds a system error as a failure code with a reason; a write accepted in part has its own code
 * and wording.
 */
#include "textio/pending_error.h"

#include "textio/failure_codes.h"

namespace zyl {

void IoContext::holdSystemError(int error, std::string_view file)
{
    if (error == writeAcceptedInPart)
        pending.hold(failure::diskFull, file,
                     "the system accepted only part of a write");
    else
        pending.hold(codeForSystemError(error), file, platform.describeError(error));
}

} // namespace zyl
