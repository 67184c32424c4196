// SPDX-License-Identifier: MIT
#include "shared_directory/file_place.h"

#include "failure/failure.h"
#include "text/text_builder.h"

namespace zyl {

namespace {

// As many hops as the system itself follows before it gives up.
constexpr int mostHops = 40;

const SystemError tooManyLinks{failure::pathNotFound, 0, SystemError::Condition::tooManyLinks};
const SystemError pathTooLong{failure::pathNotFound, 0, SystemError::Condition::nameTooLong};

template <std::size_t N> void copyName(std::string_view name, std::array<char, N>& into)
{
    into[name.copy(into.data(), N - 1)] = '\0';
}

// The entry whose name equals the wanted one when upper and lower case
// letters are taken as the same, for files copied from a system that does
// not tell them apart; of several, the first in byte order.
class CaseBlindMatch final : public DirectoryVisitor {
public:
    CaseBlindMatch(std::string_view wanted, std::array<char, longestPath>& found)
        : wanted_(wanted), found_(found)
    {
    }

    void visit(std::string_view name) override
    {
        // The exact name was tried already; that it is listed all the same
        // tells an entry that leads nowhere from one that is not there.
        if (name == wanted_) {
            exact_ = true;
            return;
        }
        if (name.size() != wanted_.size() || name.size() >= found_.size() ||
            (length_ != 0 && name >= std::string_view(found_.data(), length_)))
            return;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (folded(name[i]) != folded(wanted_[i]))
                return;
        }
        copyName(name, found_);
        length_ = name.size();
    }

    [[nodiscard]] bool found() const { return length_ != 0; }
    [[nodiscard]] bool exact() const { return exact_; }

private:
    static char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

    std::string_view wanted_;
    std::array<char, longestPath>& found_;
    std::size_t length_ = 0;
    bool exact_ = false;
};

// In a directory that users other than this one may write (its group or
// everyone, sticky or not), only a link of this process's user, of the
// directory's owner or of the superuser is followed: anyone else could
// have made it lead to a file that only this process may read.
bool mayFollow(const FileFacts& link, const FileFacts& directory, std::uint32_t user)
{
    constexpr unsigned othersMayWrite = 0022;
    if ((directory.permissions & othersMayWrite) == 0)
        return true;
    return link.owner == user || link.owner == directory.owner || link.owner == Platform::superuser;
}

} // namespace

void FilePlace::assign(std::string_view name)
{
    copyName(name, here_);
}

void FilePlace::release(Platform& platform)
{
    // currentDirectory is not a handle opened here, so it is not closed; after the reset below a
    // second release closes nothing.
    if (directory_ != currentDirectory)
        (void)platform.close(directory_);
    directory_ = currentDirectory;
    shownDirectory_[0] = '\0';
}

SystemError FilePlace::find(Platform& platform)
{
    release(platform);
    facts_ = {};
    name_ = here_;
    SystemError error = platform.lstat(currentDirectory, name_.data(), facts_);
    if (error.notFound()) {
        CaseBlindMatch match(here_.data(), name_);
        if (SystemError listed = platform.list(currentDirectory, match)) {
            name_ = here_;
            return listed;
        }
        if (!match.found())
            return match.exact()
                ? error
                : SystemError(error.code(), error.native(), SystemError::Condition::absent);
        here_ = name_;
        error = platform.lstat(currentDirectory, name_.data(), facts_);
    }
    for (int hop = 0; !error && facts_.kind == FileKind::link; ++hop)
        error = hop < mostHops ? followLink(platform) : tooManyLinks;
    return error;
}

SystemError FilePlace::followLink(Platform& platform)
{
    FileFacts link;
    std::array<char, longestPath> target{};
    if (SystemError error = platform.readLink(directory_, name_.data(), link, target))
        return error;
    FileFacts holder;
    if (SystemError error = platform.lstat(directory_, ".", holder))
        return error;
    if (!mayFollow(link, holder, platform.process().user))
        return SystemError::linkNotFollowed();

    std::string_view path = target.data();
    std::size_t slash = path.rfind('/');
    std::string_view entry = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (entry.empty())
        entry = ".";
    // "./name" stays in the directory of the link.
    if (slash != std::string_view::npos && path.substr(0, slash) != ".") {
        // "/name" lies in the root directory.
        std::array<char, longestPath> head{};
        copyName(path.substr(0, slash == 0 ? 1 : slash), head);
        Handle next = noHandle;
        if (SystemError error = platform.openDirectory(directory_, head.data(), next))
            return error;
        // A relative target is relative to the link's own directory.
        TextBuilder<longestPath - 1> shown;
        if (path[0] != '/')
            shown.add(shownDirectory_.data());
        shown.add(path.substr(0, slash + 1));
        if (shown.view().size() >= longestPath - 1) {
            (void)platform.close(next);
            return pathTooLong;
        }
        release(platform);
        directory_ = next;
        copyName(shown.view(), shownDirectory_);
    }
    copyName(entry, name_);
    return platform.lstat(directory_, name_.data(), facts_);
}

std::string_view FilePlace::shown(std::string_view entry, std::array<char, longestPath>& into) const
{
    TextBuilder<longestPath - 1> path;
    path.add(shownDirectory_.data()).add(entry);
    copyName(path.view(), into);
    return into.data();
}

} // namespace zyl
