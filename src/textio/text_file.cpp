// SPDX-License-Identifier: MIT
#include "textio/text_file.h"

#include "failure/failure.h"

namespace zyl {

TextFile::TextFile(IoContext& io, std::string_view what, FileRole role)
    : io_(io), file_(io, what, role), replacement_(io, file_, buffer_), output_(replacement_)
{
}

TextFile::TextFile(IoContext& io, TextOutput& output)
    : io_(io), mode_(FileMode::writing), file_(io, output.name(), FileRole::readOnly),
      replacement_(io, file_, buffer_), output_(output)
{
    file_.assign(output.name());
}

void TextFile::holdError(SystemError error)
{
    io_.holdSystemError(error, name());
}

void TextFile::assign(std::string_view name)
{
    abandon();
    file_.assign(name);
}

bool TextFile::openForReading()
{
    if (mode_ == FileMode::reading)
        close();
    abandon();
    if (!file_.open())
        return false;
    mode_ = FileMode::reading;
    readPos_ = readEnd_ = markAt_ = 0;
    scan_ = {};
    exhausted_ = false;
    line_ = 1;
    return true;
}

bool TextFile::createForWriting()
{
    if (mode_ == FileMode::reading)
        close();
    abandon();
    if (!file_.beginReplacement())
        return false;
    mode_ = FileMode::writing;
    output_.discard();
    return true;
}

bool TextFile::requireMode(FileMode wanted)
{
    if (mode_ == wanted)
        return true;
    if (wanted == FileMode::reading)
        io_.pending.hold(failure::notOpenForReading, name(), "the file is not open for reading");
    else
        io_.pending.hold(failure::notOpenForWriting, name(), "the file is not open for writing");
    return false;
}

bool TextFile::close()
{
    if (mode_ == FileMode::closed) {
        io_.pending.hold(failure::fileNotOpen, name(), "the file is not open");
        return false;
    }
    if (!requireReading())
        return false;
    mode_ = FileMode::closed;
    if (SystemError error = file_.closeReading(); error) {
        holdError(error);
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
    if (io_.pending.held() || !output_.flushOrHold()) {
        abandon();
        return false;
    }
    mode_ = FileMode::closed;
    return file_.commitReplacement();
}

void TextFile::abandon()
{
    if (mode_ == FileMode::closed)
        return;
    file_.abandon();
    mode_ = FileMode::closed;
}

} // namespace zyl
