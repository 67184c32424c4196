// SPDX-License-Identifier: MIT
#include "textio/text_file.h"

#include "failure/failure.h"

#include <algorithm>
#include <cstring>

namespace zyl {

bool TextFile::openForReading()
{
    if (!open())
        return false;
    readPos_ = readEnd_ = 0;
    scan_ = {};
    exhausted_ = false;
    line_ = 1;
    return true;
}

bool TextFile::createForWriting()
{
    if (!beginReplacement())
        return false;
    collected_ = 0;
    return true;
}

bool TextFile::requireReading()
{
    if (readingOpen())
        return true;
    io_.pending.hold(failure::notOpenForReading, name(), "the file is not open for reading");
    return false;
}

bool TextFile::requireWriting()
{
    if (replacement_.inProgress())
        return true;
    io_.pending.hold(failure::notOpenForWriting, name(), "the file is not open for writing");
    return false;
}

bool TextFile::close()
{
    if (!readingOpen() && !replacement_.inProgress()) {
        io_.pending.hold(failure::fileNotOpen, name(), "the file is not open");
        return false;
    }
    if (!requireReading())
        return false;
    if (SystemError error = closeReading(); error) {
        io_.holdSystemError(error, name());
        return false;
    }
    return true;
}

bool TextFile::commit()
{
    if (!requireWriting())
        return false;
    // A held failure kept output from the file, so it is incomplete and
    // never replaces the named one.
    if (io_.pending.held() || !flush()) {
        abandon();
        return false;
    }
    return replacement_.commit();
}

void TextFile::writeText(std::string_view text)
{
    if (io_.pending.held() || !requireWriting())
        return;
    while (!text.empty()) {
        if (collected_ == transferSize && !flush())
            return;
        std::size_t n = std::min(text.size(), transferSize - collected_);
        std::memcpy(buffer_.data() + collected_, text.data(), n);
        collected_ += n;
        text.remove_prefix(n);
    }
}

void TextFile::writeInteger(std::int32_t value)
{
    TextBuilder<12> digits;
    digits.addDecimal(value);
    writeText(digits.view());
}

// A write the system takes in part is repeated for the rest.
bool TextFile::flush()
{
    std::span<const std::uint8_t> rest(buffer_.data(), collected_);
    collected_ = 0;
    while (!rest.empty()) {
        std::size_t put = 0;
        SystemError error = io_.platform.write(replacement_.handle(), rest, put);
        if (!error && put == 0)
            error = SystemError::writeTookNothing();
        if (error) {
            io_.holdSystemError(error, name());
            return false;
        }
        rest = rest.subspan(put);
    }
    return true;
}

} // namespace zyl
