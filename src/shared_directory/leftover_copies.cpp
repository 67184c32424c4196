// SPDX-License-Identifier: MIT
#include "shared_directory/leftover_copies.h"

#include "failure/stop_report.h"
#include "shared_directory/file_replacement.h"
#include "text/text_builder.h"

#include <array>

namespace zyl {

namespace {

// Removes each leftover copy during the one listing: removing the entry
// just listed makes readdir skip no other. Only regular files are a run's
// copies; anything else under such a name is named and kept.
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
        copy[name.size()] = '\0';
        SystemError error = removeCopy(copy.data());
        if (error.notFound())
            return;
        std::array<char, longestPath> shownCopy{};
        std::string_view shown = file_.shown(copy.data(), shownCopy);
        ++met_;
        if (met_ > shownNames) {
            unshownRemoved_ += error ? 0 : 1;
            return;
        }
        if (!error)
            writeDiagnostic(platform_, shown, "removed this copy left by a run that was cut off");
        else if (error.is(SystemError::Condition::notRegularFile))
            writeDiagnostic(platform_, shown,
                            "not a regular file, so no copy left by a run that was cut off; it "
                            "stays");
        else
            writeDiagnostic(platform_, shown,
                            "cannot remove this copy left by a run that was cut off", error);
    }

    // One line for the names past the first ten.
    void summarize(std::string_view file) const
    {
        if (met_ <= shownNames)
            return;
        std::size_t more = met_ - shownNames;
        TextBuilder<200> reason;
        reason.addDecimal(static_cast<std::int64_t>(more))
            .add(" more names of copies left by runs that were cut off: ")
            .addDecimal(static_cast<std::int64_t>(unshownRemoved_))
            .add(" removed, ")
            .addDecimal(static_cast<std::int64_t>(more - unshownRemoved_))
            .add(" left");
        writeDiagnostic(platform_, file, reason.view());
    }

private:
    // A directory, a pipe or a link under such a name is no copy.
    SystemError removeCopy(const char* name)
    {
        FileFacts facts;
        if (SystemError error = platform_.look(file_.directory(), name, facts))
            return error;
        if (facts.kind != FileKind::regular)
            return SystemError::notRegularFile();
        return platform_.remove(file_.directory(), name);
    }

    Platform& platform_;
    const FilePlace& file_;
    std::size_t met_ = 0;
    std::size_t unshownRemoved_ = 0;
};

} // namespace

void removeLeftoverCopies(Platform& platform, const FilePlace& file)
{
    LeftoverSweep sweep(platform, file);
    std::array<char, longestPath> shownDirectory{};
    std::array<char, longestPath> shownFile{};
    if (SystemError error = platform.list(file.directory(), sweep); error) {
        std::string_view shown = file.shown(".", shownDirectory);
        writeDiagnostic(platform, shown, "cannot look for copies left by runs that were cut off",
                        error);
    }
    sweep.summarize(file.shown(file.name(), shownFile));
}

} // namespace zyl
