// SPDX-License-Identifier: MIT
#include "shared_directory/file_replacement.h"

#include "failure/failure.h"
#include "shared_directory/interrupt_registry.h"
#include "text/text_builder.h"

#include <array>

namespace zyl {

namespace {

constexpr std::string_view suffix = ".tmp";

// "doing the new WHAT", the way the diagnostics say what failed.
TextBuilder<96> saying(std::string_view doing, std::string_view what, std::string_view after = {})
{
    TextBuilder<96> text;
    text.add(doing).add(" the new ").add(what).add(after);
    return text;
}

} // namespace

void temporaryName(std::string_view file, unsigned long processId, unsigned attempt,
                   TemporaryName& into)
{
    TextBuilder<std::tuple_size_v<TemporaryName> - 1> name;
    name.add(file).add('.').addDecimal(static_cast<std::int64_t>(processId));
    if (attempt != 0)
        name.add('-').addDecimal(attempt);
    name.add(suffix);
    into[name.view().copy(into.data(), into.size() - 1)] = '\0';
}

// Only a name a run makes is a leftover, so that a user's look-alike
// stays: each number as addDecimal writes it, from 1 to the largest it
// can be (a process id fits 32 bits on every system we build for).
bool isTemporaryNameOf(std::string_view file, std::string_view name)
{
    if (!name.starts_with(file) || !name.ends_with(suffix) ||
        name.size() < file.size() + suffix.size())
        return false;
    name = name.substr(file.size(), name.size() - file.size() - suffix.size());
    auto written = [](std::string_view text, std::uint64_t largest) {
        if (text.empty() || text.size() > 10 || text[0] == '0' ||
            text.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        std::uint64_t value = 0;
        for (char digit : text)
            value = value * 10 + static_cast<unsigned>(digit - '0');
        return value <= largest;
    };
    const std::size_t dash = name.find('-');
    return name.starts_with('.') && written(name.substr(1, dash - 1), 4294967295) &&
        (dash == std::string_view::npos || written(name.substr(dash + 1), changingNameTries - 1));
}

bool FileReplacement::begin(const FilePlace& place, const FileFacts* kept)
{
    abandon();
    replaced_ = false;
    place_ = &place;
    Platform& os = io_.platform;
    const std::string_view name = place.nameHere();
    // Bits that cannot be learnt stop the run rather than change; a file
    // this user may not write is not replaced behind its keeper's back.
    FileFacts facts;
    SystemError error;
    if (kept != nullptr)
        facts = *kept;
    else
        error = os.lstat(place.directory(), place.name(), facts);
    const bool replacing = !error;
    if (replacing)
        error = os.mayWrite(place.directory(), place.name());
    if (error && (replacing || !error.notFound())) {
        io_.holdSystemError(error, name, replacing ? "cannot replace it" : "");
        return false;
    }

    // A name taken is skipped. The sweep has removed every leftover it
    // could, so names taken again and again mean something keeps making
    // them: then the run stops.
    for (int attempt = 0; attempt < changingNameTries; ++attempt) {
        temporaryName(place.name(), os.process().id, static_cast<unsigned>(attempt), temporary_);
        error = retriedWhileBusy(os, [&] {
            return createListedForRemoval(replacing ? &facts : nullptr);
        });
        if (!error.is(SystemError::Condition::nameTaken))
            break;
    }
    place.shown(temporary_.data(), shown_);
    if (error) {
        io_.holdSystemError(error, shown_.data(), saying("cannot create", what_).view());
        return false;
    }
    inProgress_ = true;
    return true;
}

// Listed before the open, which may wait (a file system over the network)
// with interrupts let through: under the lock, a file an interrupt removes
// under that name can only be this run's or a killed run's leftover.
SystemError FileReplacement::createListedForRemoval(const FileFacts* model)
{
    Platform& os = io_.platform;
    const Handle directory = place_->directory();
    {
        InterruptsDeferred deferred(os);
        interruptRegistry::listForRemoval(Listed::newFile, directory, temporary_.data());
    }
    SystemError error = os.open(directory, temporary_.data(), Access::createNew,
                                model != nullptr ? model->permissions : 0666, handle_);
    if (error) {
        // Not made by this run: the name was taken, or nothing was made.
        InterruptsDeferred deferred(os);
        interruptRegistry::forget(Listed::newFile);
        return error;
    }
    if (model != nullptr)
        error = giveModelFacts(*model);
    if (error) {
        (void)os.close(handle_);
        InterruptsDeferred deferred(os);
        (void)os.remove(directory, temporary_.data());
        interruptRegistry::forget(Listed::newFile);
    }
    return error;
}

// The new file gets the old one's bits whatever the umask, and its group
// where this user is a member of it (a setgid directory gives new files its
// own group). Where the group cannot be kept, the group's bits go, so that
// the new file never has more readers than the old.
SystemError FileReplacement::giveModelFacts(const FileFacts& model)
{
    Platform& os = io_.platform;
    const Give give = givenByThisUser(os, Give::group);
    SystemError error = os.setPermissions(handle_, model, give);
    if (give == Give::ownerAndGroup || error.code() != failure::accessDenied)
        return error;
    FileFacts narrower = model;
    narrower.permissions &= ~0070U;
    if (error = os.setPermissions(handle_, narrower, Give::bits); error)
        return error;
    TextBuilder<200> warning;
    warning.add("warning: this user may not give the new ")
        .add(what_)
        .add(" the group of the old one, so no group may read or write it");
    writeDiagnostic(os, place_->nameHere(), warning.view());
    return {};
}

bool FileReplacement::commit()
{
    Platform& os = io_.platform;
    const std::string_view name = place_->nameHere();
    SystemError error = os.sync(handle_);
    if (error) {
        io_.holdSystemError(error, shown_.data(), saying("cannot make", what_, " durable").view());
        abandon();
        return false;
    }
    inProgress_ = false;
    if (error = os.close(handle_); error) {
        io_.holdSystemError(error, shown_.data(), saying("cannot close", what_).view());
        removeTemporary();
        return false;
    }
    // Opened before the rename, so that a directory that cannot be opened
    // stops the run while the old file stands. One this user may not read
    // (a -wx directory) takes the rename all the same; only its sync is
    // left out, and said.
    Handle directory = noHandle;
    error = os.openDirectory(place_->directory(), ".", directory);
    bool unreadable =
        error.code() == failure::accessDenied && error.condition() == SystemError::Condition::plain;
    if (error && !unreadable) {
        io_.holdSystemError(error, name, "cannot open its directory");
        removeTemporary();
        return false;
    }
    // Waits outside deferInterrupts, so that an interrupt meanwhile still
    // removes the new file.
    error = retriedWhileBusy(os, [this] { return renameListedForRemoval(); });
    if (error) {
        io_.holdSystemError(error, name, saying("cannot put", what_, " in its place").view());
        if (!unreadable)
            (void)os.close(directory);
        removeTemporary();
        return false;
    }
    replaced_ = true;
    if (unreadable) {
        writeDiagnostic(os, name,
                        "warning: its directory may not be read, so the new name was not made "
                        "durable on the disk");
        return true;
    }
    error = os.sync(directory);
    SystemError closed = os.close(directory);
    if (error = error ? error : closed; error) {
        io_.holdSystemError(error, name, "cannot make the new name durable");
        return false;
    }
    return true;
}

// Once renamed, the new file is the named one, which an interrupt must
// leave alone; and running again would do the work twice, which the
// interrupt's notice says from then on.
SystemError FileReplacement::renameListedForRemoval()
{
    Platform& os = io_.platform;
    const Handle directory = place_->directory();
    InterruptsDeferred deferred(os);
    SystemError error =
        os.rename(directory, temporary_.data(), place_->name(), ExistingName::replaced);
    if (error)
        return error;
    interruptRegistry::forget(Listed::newFile);
    const std::string_view name = place_->nameHere();
    TextBuilder<160> reason;
    reason.add("interrupted (").add(name).add(" was updated)");
    interruptRegistry::setNotice(
        diagnosticLine(name, reason.view(), os.conventions().lineEnd).view());
    return {};
}

void FileReplacement::abandon()
{
    if (!inProgress_)
        return;
    inProgress_ = false;
    (void)io_.platform.close(handle_);
    removeTemporary();
}

// The run is failing already; a new file that cannot be removed is only
// named, so that someone can delete it.
void FileReplacement::removeTemporary()
{
    Platform& os = io_.platform;
    const Handle directory = place_->directory();
    SystemError error;
    {
        InterruptsDeferred deferred(os);
        error = os.remove(directory, temporary_.data());
        interruptRegistry::forget(Listed::newFile);
    }
    if (error && !error.notFound()) {
        TextBuilder<160> doing;
        doing.add("cannot remove this unfinished copy of the ").add(what_);
        writeDiagnostic(os, shown_.data(), doing.view(), error);
    }
}

namespace {

// Removing the entry just listed makes readdir skip no other.
class LeftoverSweep final : public DirectoryVisitor {
public:
    // How many names standard error shows; the rest are counted.
    static constexpr std::size_t shownNames = 10;

    LeftoverSweep(Platform& platform, const FilePlace& file) : platform_(platform), file_(file) {}

    void visit(std::string_view name) override
    {
        // A name longer than any this program gives is not one of its own.
        TemporaryName copy{};
        if (name.size() >= copy.size() || !isTemporaryNameOf(file_.name(), name))
            return;
        name.copy(copy.data(), name.size());
        FileFacts facts;
        SystemError error = platform_.lstat(file_.directory(), copy.data(), facts);
        if (!error)
            error = facts.kind == FileKind::regular
                ? platform_.remove(file_.directory(), copy.data())
                : SystemError::notRegularFile();
        if (error.notFound())
            return;
        if (++met_ > shownNames) {
            unshownRemoved_ += error ? 0 : 1;
            return;
        }
        std::array<char, longestPath> shown{};
        file_.shown(copy.data(), shown);
        if (!error)
            writeDiagnostic(platform_, shown.data(),
                            "removed this copy left by a run that was cut off");
        else if (error.is(SystemError::Condition::notRegularFile))
            writeDiagnostic(platform_, shown.data(),
                            "not a regular file, so no copy left by a run that was cut off; it "
                            "stays");
        else
            writeDiagnostic(platform_, shown.data(),
                            "cannot remove this copy left by a run that was cut off", error);
    }

    void summarize() const
    {
        if (met_ <= shownNames)
            return;
        const std::size_t more = met_ - shownNames;
        TextBuilder<200> reason;
        reason.addDecimal(static_cast<std::int64_t>(more))
            .add(" more names of copies left by runs that were cut off: ")
            .addDecimal(static_cast<std::int64_t>(unshownRemoved_))
            .add(" removed, ")
            .addDecimal(static_cast<std::int64_t>(more - unshownRemoved_))
            .add(" left");
        std::array<char, longestPath> shown{};
        writeDiagnostic(platform_, file_.shown(file_.name(), shown), reason.view());
    }

private:
    Platform& platform_;
    const FilePlace& file_;
    std::size_t met_ = 0;
    std::size_t unshownRemoved_ = 0;
};

} // namespace

void removeLeftoverCopies(Platform& platform, const FilePlace& file)
{
    LeftoverSweep sweep(platform, file);
    if (SystemError error = platform.list(file.directory(), sweep); error) {
        std::array<char, longestPath> shown{};
        writeDiagnostic(platform, file.shown(".", shown),
                        "cannot look for copies left by runs that were cut off", error);
    }
    sweep.summarize();
}

} // namespace zyl
