// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <array>
#include <string_view>

namespace zyl {

// Where a named file of the run really is: the directory that holds it,
// opened once and kept, and its name there, with the facts of that entry
// as it was found. Every call on the file works beside what was found:
// opening it, its lock file, its new copy, the sweep of copies left behind,
// the rename and the directory's sync.
class FilePlace {
public:
    FilePlace() = default;
    FilePlace(const FilePlace&) = delete;
    FilePlace& operator=(const FilePlace&) = delete;

    // Finds the name in the current directory: as given, else under any
    // case; a link is followed hop by hop where the rule of the shared
    // directory lets it be, each hop judged by the link whose target is
    // read. Fails with what stops it: a link that may not be followed, a
    // name that leads to no file (notFound; absent() false), a path too long.
    SystemError find(Platform& platform, std::string_view name);
    // Closes the directory that was kept.
    void release(Platform& platform);

    [[nodiscard]] Handle directory() const { return directory_; }
    [[nodiscard]] const char* name() const { return name_.data(); }
    [[nodiscard]] const FileFacts& facts() const { return facts_; }
    // The entry of the current directory that was found: the name as
    // given, or as the directory has it in another case.
    [[nodiscard]] const char* entry() const { return entry_.data(); }
    // After a failed find: no entry of the name is there under any case,
    // which alone makes the file a missing one.
    [[nodiscard]] bool absent() const { return absent_; }
    // The path of an entry of the directory as a person would find it from
    // the current directory, for the diagnostics.
    std::string_view shown(std::string_view entry,
                                         std::array<char, longestPath>& into) const;

private:
    SystemError followLink(Platform& platform);
    void setName(std::string_view name);

    Handle directory_ = currentDirectory;
    std::array<char, longestPath> name_{};
    std::array<char, longestPath> entry_{};
    // The directory part of the path that led here, "" for the current one.
    std::array<char, longestPath> shownDirectory_{};
    FileFacts facts_;
    bool absent_ = false;
};

// Whether the link may be followed. In a directory that users other than
// this one may write (its group or everyone, sticky or not), only a link of
// this process's user, of the directory's owner or of the superuser is:
// anyone else could have made it lead to a file that only this process may
// read.
bool mayFollow(const FileFacts& link, const FileFacts& directory, std::uint32_t user);

} // namespace zyl
