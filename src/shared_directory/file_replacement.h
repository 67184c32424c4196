// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "shared_directory/file_place.h"
#include "shared_directory/temporary_name.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zyl {

// Puts a new file in place of an old one, so that the name stands for the
// old file or for the whole new one and never for anything in between.
//
// Calling order: begin, then write as often as needed, then commit or
// abandon. begin makes the new file under a temporary name of this process
// in the directory of the old one, exclusively, with the old file's
// permission bits and owner; commit makes it durable, renames it over the
// old one and makes the directory durable; abandon removes it.
//
// Error rules: begin and commit hold the failure in the IoContext (code,
// file, reason) and return false; write returns the system's error for the
// caller to hold. After a failed begin nothing was made. A failed
// commit has removed the new file, unless the rename went through: then
// replaced() is true and only the new name may not be durable yet. abandon
// reports nothing; a new file it cannot remove is named on standard error.
class FileReplacement {
public:
    // What the file is, for the diagnostics: "table" gives "cannot create
    // the new table".
    FileReplacement(IoContext& io, std::string_view what);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The old file is the one found at the place, named as the diagnostics
    // name it. With kept, its facts as learnt when it was read; without,
    // they are looked up.
    bool begin(const FilePlace& place, std::string_view name, const FileFacts* kept = nullptr);
    SystemError write(std::span<const std::uint8_t> bytes, std::size_t& put);
    bool commit();
    void abandon();

    // Between a successful begin and the end of commit or abandon.
    [[nodiscard]] bool inProgress() const { return inProgress_; }
    // The new file has been put in place of the old one.
    [[nodiscard]] bool replaced() const { return replaced_; }

private:
    SystemError createListedForRemoval(const FileFacts* model);
    SystemError giveModelFacts(const FileFacts& model);
    SystemError renameListedForRemoval();
    void removeTemporary();

    IoContext& io_;
    std::string_view what_;
    const FilePlace* place_ = nullptr;
    std::array<char, longestPath> name_{};
    TemporaryName temporary_{};
    // The temporary name as the diagnostics show it.
    std::array<char, longestPath> shown_{};
    Handle handle_ = noHandle;
    bool inProgress_ = false;
    bool replaced_ = false;
    // The old file's group could not be kept, so the new one has no group
    // bits.
    bool groupDropped_ = false;
};

} // namespace zyl
