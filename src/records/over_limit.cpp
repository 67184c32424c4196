// SPDX-License-Identifier: MIT
#include "failure/failure.h"
#include "records/loaders.h"
#include "text/text_builder.h"

namespace zyl {

// Builds the reason in a fixed buffer and holds it in pending as tooManyEntries; nothing stops
// here, so the caller must follow with stopIfHeld at its own location.
void holdOverLimit(PendingError& pending, std::string_view file, std::string_view lead,
                   std::int16_t limit, std::string_view what)
{
    TextBuilder<128> reason;
    reason.add(lead)
        .add("more than ")
        .addDecimal(limit)
        .add(' ')
        .add(what)
        .add("; the limit is ")
        .addDecimal(limit);
    pending.hold(failure::tooManyEntries, file, reason.view());
}

} // namespace zyl
