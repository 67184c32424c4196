// SPDX-License-Identifier: MIT
#include "shared_directory/file_place.h"

#include "failure/failure.h"
#include "shared_directory/name_lookup.h"
#include "text/text_builder.h"

namespace zyl {

namespace {

// As many hops as the system itself follows before it gives up.
constexpr int mostHops = 40;

const SystemError pathTooLong{failure::pathNotFound, 0};

} // namespace

bool mayFollow(const FileFacts& link, const FileFacts& directory, std::uint32_t user)
{
    constexpr unsigned othersMayWrite = 0022;
    if ((directory.permissions & othersMayWrite) == 0)
        return true;
    return link.owner == user || link.owner == directory.owner || link.owner == Platform::superuser;
}

void FilePlace::setName(std::string_view name)
{
    name_[name.copy(name_.data(), name_.size() - 1)] = '\0';
}

void FilePlace::release(Platform& platform)
{
    if (directory_ != currentDirectory)
        (void)platform.close(directory_);
    directory_ = currentDirectory;
    shownDirectory_[0] = '\0';
}

SystemError FilePlace::find(Platform& platform, std::string_view name)
{
    release(platform);
    absent_ = false;
    facts_ = {};
    if (name.size() >= name_.size())
        return pathTooLong;
    setName(name);
    entry_ = name_;
    SystemError error = platform.look(currentDirectory, name_.data(), facts_);
    if (error.notFound()) {
        std::array<char, longestPath> found{};
        bool exact = false;
        if (SystemError listed =
                findNameIgnoringCase(platform, currentDirectory, name, found, exact))
            return listed;
        if (found[0] == '\0') {
            // An entry listed but not there leads nowhere: no missing file.
            absent_ = !exact;
            return error;
        }
        setName(found.data());
        error = platform.look(currentDirectory, name_.data(), facts_);
    }
    entry_ = name_;
    for (int hop = 0; !error && facts_.kind == FileKind::link; ++hop)
        error = hop < mostHops ? followLink(platform) : pathTooLong;
    return error;
}

// One hop: the link is judged by the facts of the link whose target is read.
SystemError FilePlace::followLink(Platform& platform)
{
    FileFacts link;
    std::array<char, longestPath> target{};
    if (SystemError error = platform.readLink(directory_, name_.data(), link, target))
        return error;
    FileFacts holder;
    if (SystemError error = platform.look(directory_, ".", holder))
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
        path.substr(0, slash == 0 ? 1 : slash).copy(head.data(), head.size() - 1);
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
        shownDirectory_[shown.view().copy(shownDirectory_.data(), longestPath - 1)] = '\0';
    }
    setName(entry);
    return platform.look(directory_, name_.data(), facts_);
}

std::string_view FilePlace::shown(std::string_view entry, std::array<char, longestPath>& into) const
{
    TextBuilder<longestPath - 1> path;
    path.add(shownDirectory_.data()).add(entry);
    std::size_t length = path.view().copy(into.data(), into.size() - 1);
    into[length] = '\0';
    return {into.data(), length};
}

} // namespace zyl
