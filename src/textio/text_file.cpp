// SPDX-License-Identifier: MIT
#include "textio/text_file.h"

#include "failure/failure_codes.h"
#include "shared_directory/interrupt_registry.h"

namespace zyl {

namespace {

constexpr std::string_view consoleName = "standard output";

} // namespace

TextFile::TextFile(IoContext& io, std::string_view what, FileRole role)
    : io_(io), console_(false), file_(io, what, role)
{
}

TextFile::TextFile(IoContext& io, BindToConsole)
    : io_(io), console_(true), file_(io, consoleName, FileRole::readOnly)
{
    terminal_ = io_.platform.isTerminal(Stream::output);
    strayC1Controls_ = io_.platform.conventions().strayC1BytesAreControls;
    mode_ = FileMode::writing;
    file_.assign(consoleName);
    output_.bytes = buffer_.data();
    interruptRegistry::handOver(&output_);
}

TextFile::~TextFile()
{
    if (console_)
        interruptRegistry::handOver(nullptr);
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
    if (mode_ != FileMode::closed)
        close();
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
    if (mode_ != FileMode::closed)
        close();
    if (!file_.beginReplacement())
        return false;
    mode_ = FileMode::writing;
    output_.collected = 0;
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
    switch (mode_) {
    case FileMode::closed:
        io_.pending.hold(failure::fileNotOpen, name(), "the file is not open");
        return false;
    case FileMode::reading:
        mode_ = FileMode::closed;
        if (SystemError error = file_.closeReading(); error) {
            holdError(error);
            return false;
        }
        return true;
    case FileMode::writing:
        if (!console_)
            return commit();
        if (SystemError error = flushConsole(); error) {
            holdError(error);
            return false;
        }
        return true;
    }
    return false;
}

bool TextFile::commit()
{
    if (mode_ != FileMode::writing || console_)
        return requireWriting();
    // A held failure kept output from the file, so it is incomplete and
    // never replaces the named one.
    if (io_.pending.held() || !flushOrHold()) {
        abandon();
        return false;
    }
    mode_ = FileMode::closed;
    return file_.commitReplacement();
}

void TextFile::abandon()
{
    if (console_ || mode_ == FileMode::closed)
        return;
    file_.abandon();
    mode_ = FileMode::closed;
}

} // namespace zyl
