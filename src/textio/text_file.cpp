// SPDX-License-Identifier: MIT
#include "textio/text_file.h"

#include "textio/failure_codes.h"
#include "textio/name_lookup.h"
#include "textio/stop_report.h"
#include "textio/temporary_name.h"
#include "textio/text_builder.h"

#include <cerrno>

namespace zyl {

namespace {

constexpr std::string_view consoleName = "standard output";

} // namespace

TextFile::TextFile(IoContext& io) : io_(io), console_(false) {}

TextFile::TextFile(IoContext& io, BindToConsole) : io_(io), console_(true)
{
    terminal_ = io_.platform.isTerminal(Stream::output);
    mode_ = FileMode::writing;
    setName(consoleName);
}

void TextFile::setName(std::string_view name)
{
    nameLength_ = name.copy(name_.data(), nameCapacity);
    name_[nameLength_] = '\0';
}

void TextFile::holdError(int error)
{
    io_.holdSystemError(error, name());
}

void TextFile::assign(std::string_view name)
{
    abandon();
    setName(name);
}

bool TextFile::openForReading()
{
    if (mode_ != FileMode::closed)
        close();
    Platform& os = io_.platform;
    absent_ = false;
    int error = retryInterrupted([&] { return os.openForReading(name_.data(), handle_); });
    if (error == ENOENT) {
        // Without the listing it is unknown whether the file is there under
        // another case; that is not the same as its being missing.
        std::array<char, nameCapacity + 1> found{};
        bool exact = false;
        if (int listed = findNameIgnoringCase(os, name(), found, exact); listed != 0) {
            error = listed;
        } else if (found[0] != '\0') {
            setName(found.data());
            error = retryInterrupted([&] { return os.openForReading(name_.data(), handle_); });
        } else {
            // An entry that is there but leads nowhere (a link to a file
            // that is gone) is not a missing file.
            absent_ = !exact;
        }
    }
    if (error != 0) {
        if (error == ENOENT && !absent_)
            io_.holdSystemError(error, name(), "the name is there but leads to no file");
        else
            holdError(error);
        return false;
    }
    mode_ = FileMode::reading;
    readPos_ = readEnd_ = markAt_ = 0;
    exhausted_ = false;
    line_ = 1;
    return true;
}

bool TextFile::createForWriting()
{
    if (mode_ != FileMode::closed)
        close();
    Platform& os = io_.platform;
    // A file that replaces another keeps its permission bits; if they cannot
    // be learnt, the replacement must not silently change them. A file this
    // process may not write is not replaced behind its keeper's back.
    FileFacts facts;
    int error = retryInterrupted([&] { return os.inspect(name_.data(), facts); });
    bool replacing = error == 0;
    if (error != 0 && error != ENOENT) {
        holdError(error);
        return false;
    }
    if (replacing && facts.writeError != 0) {
        io_.holdSystemError(facts.writeError, name(), "cannot replace it");
        return false;
    }

    // The new file takes a name of this process's own beside the old one;
    // a name left behind by an earlier run that was cut off is skipped.
    error = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporaryName(name(), os.processId(), attempt, temporary_);
        error = retryInterrupted([&] {
            return os.createTemporary(temporary_.data(), replacing ? &facts : nullptr, handle_);
        });
    }
    if (error != 0) {
        io_.holdSystemError(error, temporary_.data(), "cannot create the new table");
        return false;
    }
    mode_ = FileMode::writing;
    pendingBytes_ = 0;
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
        if (int error = io_.platform.close(handle_); error != 0 && error != EINTR)
            holdError(error);
        return;
    case FileMode::writing:
        if (console_) {
            if (int error = flushConsole(); error != 0)
                holdError(error);
            return;
        }
        commit();
        return;
    }
}

void TextFile::commit()
{
    Platform& os = io_.platform;
    // Output that a held failure kept from the file would leave it
    // incomplete; such a file never replaces the table.
    if (io_.pending.held() || !flushOrHold()) {
        abandon();
        return;
    }
    int error = retryInterrupted([&] { return os.syncFile(handle_); });
    if (error != 0) {
        io_.holdSystemError(error, temporary_.data(), "cannot make the new table durable");
        abandon();
        return;
    }
    mode_ = FileMode::closed;
    // A close cut short by a signal has still released the file, and
    // everything was already made durable above.
    error = os.close(handle_);
    if (error == EINTR)
        error = 0;
    if (error != 0) {
        io_.holdSystemError(error, temporary_.data(), "cannot close the new table");
        removeTemporary();
        return;
    }
    error = retryInterrupted([&] { return os.rename(temporary_.data(), name_.data()); });
    if (error != 0) {
        io_.holdSystemError(error, name(), "cannot put the new table in its place");
        removeTemporary();
        return;
    }
    replaced_ = true;
    if (error = retryInterrupted([&] { return os.syncDirectory(); }); error != 0)
        io_.holdSystemError(error, name(), "cannot make the new name durable");
}

void TextFile::abandon()
{
    if (console_ || mode_ == FileMode::closed)
        return;
    io_.platform.close(handle_);
    if (mode_ == FileMode::writing)
        removeTemporary();
    mode_ = FileMode::closed;
}

// The run already ends in failure when this is called; a new file that
// cannot be removed is only worth a word, so that it can be cleared away.
void TextFile::removeTemporary()
{
    int error = retryInterrupted([&] { return io_.platform.remove(temporary_.data()); });
    if (error != 0 && error != ENOENT) {
        TextBuilder<160> reason;
        reason.add("cannot remove this unfinished copy of the table: ")
            .add(io_.platform.describeError(error));
        writeDiagnostic(io_.platform, temporary_.data(), reason.view());
    }
}

} // namespace zyl
