// SPDX-License-Identifier: MIT
#include "shared_directory/file_replacement.h"

#include "failure/stop_report.h"
#include "failure/text_builder.h"

#include <cerrno>

namespace zyl {

namespace {

// "doing the new WHAT", the way the diagnostics say what failed.
TextBuilder<96> saying(std::string_view doing, std::string_view what, std::string_view after = {})
{
    TextBuilder<96> text;
    text.add(doing).add(" the new ").add(what).add(after);
    return text;
}

} // namespace

FileReplacement::FileReplacement(IoContext& io, std::string_view what) : io_(io), what_(what) {}

bool FileReplacement::begin(std::string_view name)
{
    abandon();
    replaced_ = false;
    std::size_t length = name.copy(name_.data(), name_.size() - 1);
    name_[length] = '\0';
    Platform& os = io_.platform;
    // A file that replaces another keeps its permission bits; if they cannot
    // be learnt, the replacement must not silently change them. A file this
    // process may not write is not replaced behind its keeper's back.
    FileFacts facts;
    int error = retryInterrupted([&] { return os.inspect(name_.data(), facts); });
    bool replacing = error == 0;
    if (error != 0 && error != ENOENT) {
        io_.holdSystemError(error, name);
        return false;
    }
    if (replacing && facts.writeError != 0) {
        io_.holdSystemError(facts.writeError, name, "cannot replace it");
        return false;
    }

    // The new file takes a name of this process's own beside the old one;
    // a name left behind by an earlier run that was cut off is skipped.
    error = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporaryName(name, os.processId(), attempt, temporary_);
        error = retryInterrupted([&] {
            return os.createTemporary(temporary_.data(), replacing ? &facts : nullptr, handle_);
        });
    }
    if (error != 0) {
        io_.holdSystemError(error, temporary_.data(), saying("cannot create", what_).view());
        return false;
    }
    inProgress_ = true;
    return true;
}

int FileReplacement::write(std::span<const std::uint8_t> bytes, std::size_t& put)
{
    return retryInterrupted([&] { return io_.platform.write(handle_, bytes, put); });
}

bool FileReplacement::commit()
{
    Platform& os = io_.platform;
    int error = retryInterrupted([&] { return os.syncFile(handle_); });
    if (error != 0) {
        io_.holdSystemError(error, temporary_.data(),
                            saying("cannot make", what_, " durable").view());
        abandon();
        return false;
    }
    inProgress_ = false;
    // A close cut short by a signal has still released the file, and
    // everything was already made durable above.
    error = os.close(handle_);
    if (error == EINTR)
        error = 0;
    if (error != 0) {
        io_.holdSystemError(error, temporary_.data(), saying("cannot close", what_).view());
        removeTemporary();
        return false;
    }
    error = retryInterrupted([&] { return os.rename(temporary_.data(), name_.data()); });
    if (error != 0) {
        io_.holdSystemError(error, name_.data(),
                            saying("cannot put", what_, " in its place").view());
        removeTemporary();
        return false;
    }
    replaced_ = true;
    if (error = retryInterrupted([&] { return os.syncDirectory(); }); error != 0) {
        io_.holdSystemError(error, name_.data(), "cannot make the new name durable");
        return false;
    }
    return true;
}

void FileReplacement::abandon()
{
    if (!inProgress_)
        return;
    inProgress_ = false;
    io_.platform.close(handle_);
    removeTemporary();
}

// The run already ends in failure when this is called; a new file that
// cannot be removed is only worth a word, so that it can be cleared away.
void FileReplacement::removeTemporary()
{
    int error = retryInterrupted([&] { return io_.platform.remove(temporary_.data()); });
    if (error != 0 && error != ENOENT) {
        TextBuilder<160> reason;
        reason.add("cannot remove this unfinished copy of the ")
            .add(what_)
            .add(": ")
            .add(io_.platform.describeError(error));
        writeDiagnostic(io_.platform, temporary_.data(), reason.view());
    }
}

} // namespace zyl
