// SPDX-License-Identifier: MIT
#include "shared_directory/leftover_copies.h"

#include "failure/failure.h"
#include "shared_directory/file_replacement.h"
#include "text/text_builder.h"

#include <array>

namespace zyl {

namespace {

// Removes each leftover copy during the one listing: removing the entry
// just listed makes readdir skip no other. A directory, a pipe or a link
// under such a name is no copy: it is named and kept.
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

    // One line for the names past the first ten.
    void summarize() const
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
