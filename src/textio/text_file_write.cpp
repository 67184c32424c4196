// SPDX-License-Identifier: MIT
#include "text/text_builder.h"
#include "textio/text_file.h"

namespace zyl {

namespace {

// Text, digits and line ends pass to output_ only while writable() allows it, and one endWrite
// closes each write, so an output can act on whole writes.
constexpr std::string_view lineEnd = "\r\n";

} // namespace

void TextFile::writeText(std::string_view text)
{
    if (!writable())
        return;
    output_.putText(text);
    output_.endWrite();
}

void TextFile::writeChar(char c)
{
    // Goes by way of putText, so an output that overrides it treats single characters like longer
    // text.
    writeText({&c, 1});
}

void TextFile::writeRepeated(char c, std::size_t count)
{
    if (!writable())
        return;
    output_.putRepeated(c, count);
    output_.endWrite();
}

void TextFile::writeInteger(std::int32_t value)
{
    if (!writable())
        return;
    // The longest value, -2147483648, takes 11 characters, so 12 are enough.
    TextBuilder<12> digits;
    digits.addDecimal(value);
    output_.put(digits.view());
    output_.endWrite();
}

void TextFile::endLine()
{
    if (!writable())
        return;
    output_.put(lineEnd);
    output_.endWrite();
}

} // namespace zyl
