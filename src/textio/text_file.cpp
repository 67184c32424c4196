// SPDX-License-Identifier: MIT
#include "textio/text_file.h"

#include "failure/failure_codes.h"
#include "failure/stop_report.h"
#include "failure/text_builder.h"
#include "shared_directory/busy_wait.h"
#include "shared_directory/name_lookup.h"

namespace zyl {

namespace {

constexpr std::string_view consoleName = "standard output";

} // namespace

TextFile::TextFile(IoContext& io, std::string_view what, FileRole role)
    : io_(io), console_(false), replacement_(io, what), role_(role)
{
}

TextFile::TextFile(IoContext& io, BindToConsole)
    : io_(io), console_(true), replacement_(io, consoleName)
{
    terminal_ = io_.platform.isTerminal(Stream::output);
    mode_ = FileMode::writing;
    setName(consoleName);
    held_.bytes = buffer_.data();
    io_.platform.writeOnInterrupt(&held_);
}

TextFile::~TextFile()
{
    if (console_)
        io_.platform.writeOnInterrupt(nullptr);
}

void TextFile::setName(std::string_view name)
{
    nameLength_ = name.copy(name_.data(), nameCapacity);
    name_[nameLength_] = '\0';
}

void TextFile::holdError(SystemError error)
{
    io_.holdSystemError(error, name());
}

void TextFile::assign(std::string_view name)
{
    abandon();
    setName(name);
    factsKnown_ = false;
}

SystemError TextFile::openNamed()
{
    Platform& os = io_.platform;
    return role_ == FileRole::readOnly ? os.openForReadingOrPipe(name_.data(), handle_)
                                       : os.openForReading(name_.data(), handle_);
}

// A file that another program has open for a moment is waited for.
SystemError TextFile::openWaitingOutBusy()
{
    BusyWait wait(io_.platform);
    SystemError error;
    do
        error = openNamed();
    while (wait.again(error));
    return error;
}

bool TextFile::openForReading()
{
    if (mode_ != FileMode::closed)
        close();
    Platform& os = io_.platform;
    absent_ = false;
    factsKnown_ = false;
    SystemError error = openWaitingOutBusy();
    if (error.notFound()) {
        // Without the listing it is unknown whether the file is there under
        // another case; that is not the same as its being missing.
        std::array<char, nameCapacity + 1> found{};
        bool exact = false;
        if (SystemError listed = findNameIgnoringCase(os, name(), found, exact); listed) {
            error = listed;
        } else if (found[0] != '\0') {
            setName(found.data());
            error = openWaitingOutBusy();
        } else {
            // An entry that is there but leads nowhere (a link to a file
            // that is gone) is not a missing file.
            absent_ = !exact;
        }
    }
    if (error) {
        if (error.notFound() && !absent_)
            io_.holdSystemError(error, name(), "the name is there but leads to no file");
        else
            holdError(error);
        return false;
    }
    // What the replacement keeps comes from the file that is read, not from
    // whatever the name stands for when the replacement is made.
    if (role_ == FileRole::replaced) {
        if (error = os.inspectOpen(handle_, name_.data(), facts_); error) {
            (void)os.close(handle_);
            io_.holdSystemError(error, name(), "cannot learn its permission bits and owner");
            return false;
        }
        factsKnown_ = true;
    }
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
    if (!replacement_.begin(name(), factsKnown_ ? &facts_ : nullptr))
        return false;
    mode_ = FileMode::writing;
    held_.collected = 0;
    return true;
}

void TextFile::close()
{
    switch (mode_) {
    case FileMode::closed:
        io_.pending.hold(failure::fileNotOpen, name(), "the file is not open");
        return;
    case FileMode::reading:
        mode_ = FileMode::closed;
        if (SystemError error = io_.platform.close(handle_); error)
            holdError(error);
        return;
    case FileMode::writing:
        if (console_) {
            if (SystemError error = flushConsole(); error)
                holdError(error);
            return;
        }
        (void)commit();
        return;
    }
}

bool TextFile::commit()
{
    if (mode_ != FileMode::writing || console_)
        return requireWriting();
    // Output that a held failure kept from the file would leave it
    // incomplete; such a file never replaces the named one.
    if (io_.pending.held() || !flushOrHold()) {
        abandon();
        return false;
    }
    mode_ = FileMode::closed;
    return replacement_.commit();
}

void TextFile::abandon()
{
    if (console_ || mode_ == FileMode::closed)
        return;
    if (mode_ == FileMode::writing)
        replacement_.abandon();
    else
        (void)io_.platform.close(handle_);
    mode_ = FileMode::closed;
}

} // namespace zyl
