// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

#include <array>
#include <string_view>

namespace zyl {

// Where a named file of the run really is: the directory that holds it,
// opened once and kept, its name there and the lstat of that entry.
class FilePlace {
public:
    FilePlace() = default;
    FilePlace(const FilePlace&) = delete;
    FilePlace& operator=(const FilePlace&) = delete;

    // The name in the current directory; nothing is found yet.
    void assign(std::string_view name);
    // Finds the name in the current directory: as given, else under any
    // case, the first in byte order; links are followed hop by hop where
    // mayFollow lets them, each hop judged by the link whose target is read.
    // Fails with what stops it: a link that may not be followed, a path too
    // long, a name that leads to no file (notFound, with absent when no
    // entry of it is there under any case).
    SystemError find(Platform& platform);
    void release(Platform& platform);

    [[nodiscard]] Handle directory() const { return directory_; }
    // The name in the directory that holds the file.
    [[nodiscard]] const char* name() const { return name_.data(); }
    // The name in the current directory, as given or in the case found:
    // what the diagnostics call the file.
    [[nodiscard]] std::string_view nameHere() const { return here_.data(); }
    [[nodiscard]] const FileFacts& facts() const { return facts_; }
    // An entry of the directory as a path from the current one.
    std::string_view shown(std::string_view entry, std::array<char, longestPath>& into) const;

private:
    SystemError followLink(Platform& platform);

    Handle directory_ = currentDirectory;
    std::array<char, longestPath> here_{};
    std::array<char, longestPath> name_{};
    // The directory part of the path that led here, "" for the current one.
    std::array<char, longestPath> shownDirectory_{};
    FileFacts facts_;
};

// What a file this process makes after a model gets besides its bits: the
// superuser gives the model's owner and group, anyone else what is asked.
inline Give givenByThisUser(Platform& platform, Give otherwise)
{
    return platform.process().user == Platform::superuser ? Give::ownerAndGroup : otherwise;
}

} // namespace zyl
