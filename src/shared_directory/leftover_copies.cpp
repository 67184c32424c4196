// SPDX-License-Identifier: MIT
#include "shared_directory/leftover_copies.h"

#include "failure/pending_error.h"
#include "failure/stop_report.h"
#include "failure/text_builder.h"
#include "shared_directory/temporary_name.h"

namespace zyl {

namespace {

// Collects a batch of the names, as the directory must not change while
// it is being read.
class LeftoverCollector final : public DirectoryVisitor {
public:
    static constexpr std::size_t batch = 16;

    explicit LeftoverCollector(std::string_view file) : file_(file) {}

    void visit(std::string_view name) override
    {
        // A name longer than any this program gives is not one of its own.
        if (name.size() >= TemporaryName{}.size() || !isTemporaryNameOf(file_, name))
            return;
        if (count_ == batch) {
            more_ = true;
            return;
        }
        name.copy(names_[count_].data(), name.size());
        names_[count_][name.size()] = '\0';
        ++count_;
    }

    [[nodiscard]] std::size_t count() const { return count_; }
    [[nodiscard]] const char* name(std::size_t i) const { return names_[i].data(); }
    [[nodiscard]] bool more() const { return more_; }

private:
    std::string_view file_;
    std::array<TemporaryName, batch> names_{};
    std::size_t count_ = 0;
    bool more_ = false;
};

void report(Platform& platform, const char* name, std::string_view what, SystemError error = {})
{
    TextBuilder<200> reason;
    reason.add(what);
    if (error)
        reason.add(": ").add(describeSystemError(platform, error));
    writeDiagnostic(platform, name, reason.view());
}

} // namespace

void removeLeftoverCopies(Platform& platform, std::string_view file)
{
    // A name that cannot be removed stays listed; a bounded number of
    // rounds keeps that from going on for ever.
    for (int round = 0; round < 8; ++round) {
        LeftoverCollector leftovers(file);
        if (SystemError error = platform.listDirectory(leftovers); error) {
            report(platform, ".", "cannot look for copies left by runs that were cut off", error);
            return;
        }
        bool removedAll = true;
        for (std::size_t i = 0; i < leftovers.count(); ++i) {
            SystemError error = platform.remove(leftovers.name(i));
            if (!error)
                report(platform, leftovers.name(i),
                       "removed this copy left by a run that was cut off");
            else if (!error.notFound()) {
                report(platform, leftovers.name(i),
                       "cannot remove this copy left by a run that was cut off", error);
                removedAll = false;
            }
        }
        if (!leftovers.more() || !removedAll)
            return;
    }
}

} // namespace zyl
