// SPDX-License-Identifier: MIT
#include "shared_directory/name_lookup.h"

namespace zyl {

namespace {

// Only a to z change; every other byte, such as those of an accented letter in UTF-8, has to match
// exactly.
char folded(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (folded(a[i]) != folded(b[i]))
            return false;
    }
    return true;
}

class CaseBlindMatch final : public DirectoryVisitor {
public:
    CaseBlindMatch(std::string_view wanted, std::span<char> found) : wanted_(wanted), found_(found)
    {
    }

    void visit(std::string_view name) override
    {
        // The exact name was already tried; that it is listed all the same
        // tells an entry that leads nowhere from one that is not there.
        if (name == wanted_) {
            exact_ = true;
            return;
        }
        // A name as long as the buffer is passed over, since its NUL would not fit: a span of 80
        // takes at most 79 characters.
        if (name.size() >= found_.size() || !equalIgnoringCase(name, wanted_))
            return;
        // The smaller name in byte order stays, so the result does not hang on the listing order:
        // of List and LIST, LIST wins, as I (73) comes before i (105).
        if (length_ != 0 && name >= best())
            return;
        name.copy(found_.data(), name.size());
        found_[name.size()] = '\0';
        length_ = name.size();
    }

    [[nodiscard]] bool exact() const { return exact_; }

private:
    [[nodiscard]] std::string_view best() const { return {found_.data(), length_}; }

    std::string_view wanted_;
    std::span<char> found_;
    std::size_t length_ = 0;
    bool exact_ = false;
};

} // namespace

SystemError findNameIgnoringCase(Platform& platform, Handle directory, std::string_view wanted,
                                 std::span<char> found, bool& exactListed)
{
    found[0] = '\0';
    CaseBlindMatch match(wanted, found);
    SystemError error = platform.list(directory, match);
    // A listing that fails midway may already have stored a match, though a smaller name could
    // still have followed.
    if (error)
        found[0] = '\0';
    exactListed = !error && match.exact();
    return error;
}

} // namespace zyl
