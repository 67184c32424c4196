// SPDX-License-Identifier: MIT
#include "shared_directory/leftover_copies.h"

#include "failure/pending_error.h"
#include "failure/stop_report.h"
#include "shared_directory/temporary_name.h"

namespace zyl {

namespace {

// Collects the next batch of the names in byte order: the smallest ones
// after the last of the batch before. The directory must not change while
// it is being read, so each batch is removed after its listing; and as
// every listing goes on where the last batch ended, a name that cannot be
// removed is passed over rather than met again.
class LeftoverCollector final : public DirectoryVisitor {
public:
    static constexpr std::size_t batch = 16;

    LeftoverCollector(std::string_view file, std::string_view after) : file_(file), after_(after) {}

    void visit(std::string_view name) override
    {
        // A name longer than any this program gives is not one of its own.
        if (name.size() >= TemporaryName{}.size() || !isTemporaryNameOf(file_, name))
            return;
        if (!after_.empty() && name <= after_)
            return;
        std::size_t at = 0;
        while (at < count_ && this->name(at) < name)
            ++at;
        if (at == batch) {
            more_ = true;
            return;
        }
        if (count_ == batch) {
            more_ = true;
            --count_;
        }
        for (std::size_t i = count_; i > at; --i)
            names_[i] = names_[i - 1];
        name.copy(names_[at].data(), name.size());
        names_[at][name.size()] = '\0';
        ++count_;
    }

    [[nodiscard]] std::size_t count() const { return count_; }
    [[nodiscard]] std::string_view name(std::size_t i) const { return names_[i].data(); }
    [[nodiscard]] bool more() const { return more_; }

private:
    std::string_view file_;
    std::string_view after_;
    std::array<TemporaryName, batch> names_{};
    std::size_t count_ = 0;
    bool more_ = false;
};

} // namespace

void removeLeftoverCopies(Platform& platform, std::string_view file)
{
    // Each round begins after the last name of the round before, so the
    // sweep ends however many names there are and whichever stay.
    TemporaryName last{};
    std::string_view after;
    for (;;) {
        LeftoverCollector leftovers(file, after);
        if (SystemError error = platform.listDirectory(leftovers); error) {
            writeDiagnostic(platform, ".", "cannot look for copies left by runs that were cut off",
                            error);
            return;
        }
        for (std::size_t i = 0; i < leftovers.count(); ++i) {
            const char* name = leftovers.name(i).data();
            SystemError error = platform.remove(name);
            if (!error)
                writeDiagnostic(platform, name, "removed this copy left by a run that was cut off");
            else if (!error.notFound())
                writeDiagnostic(platform, name,
                                "cannot remove this copy left by a run that was cut off", error);
        }
        if (!leftovers.more() || leftovers.count() == 0)
            return;
        std::string_view newest = leftovers.name(leftovers.count() - 1);
        newest.copy(last.data(), newest.size());
        last[newest.size()] = '\0';
        after = {last.data(), newest.size()};
    }
}

} // namespace zyl
