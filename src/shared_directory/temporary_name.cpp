// SPDX-License-Identifier: MIT
#include "shared_directory/temporary_name.h"

#include "text/text_builder.h"

#include <cstdint>

namespace zyl {

namespace {

// Composes the name a new file is written under and recognises such names again. The two functions
// share the suffix and one grammar, so a change to what temporaryName writes has to be matched in
// isTemporaryNameOf.
constexpr std::string_view suffix = ".tmp";

// Removes a run of decimal digits from the front; false when there is none.
bool skipDigits(std::string_view& text)
{
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9')
        ++n;
    text.remove_prefix(n);
    return n != 0;
}

} // namespace

void temporaryName(std::string_view file, unsigned long processId, unsigned attempt,
                   TemporaryName& into)
{
    // The builder holds one byte less than the array, which leaves room for the zero; a longer
    // name loses its end, the suffix first.
    TextBuilder<std::tuple_size_v<TemporaryName> - 1> name;
    name.add(file).add('.').addDecimal(static_cast<std::int64_t>(processId));
    if (attempt != 0)
        name.add('-').addDecimal(attempt);
    name.add(suffix);
    std::size_t length = name.view().copy(into.data(), into.size() - 1);
    into[length] = '\0';
}

bool isTemporaryNameOf(std::string_view file, std::string_view name)
{
    if (!name.starts_with(file) || !name.ends_with(suffix))
        return false;
    name.remove_prefix(file.size());
    // With file and name both "a.tmp" the two tests above pass on the same bytes, and nothing is
    // left here to take a suffix from.
    if (name.size() < suffix.size())
        return false;
    name.remove_suffix(suffix.size());
    if (!name.starts_with('.'))
        return false;
    name.remove_prefix(1);
    if (!skipDigits(name))
        return false;
    if (name.starts_with('-')) {
        name.remove_prefix(1);
        if (!skipDigits(name))
            return false;
    }
    return name.empty();
}

} // namespace zyl
