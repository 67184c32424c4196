// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "shared_directory/file_place.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace zyl {

// Waits out a program that holds a file a moment (a virus scanner, an
// indexer, a sync client): the call is tried again after pauses that
// double, for about two seconds in all; then it fails as a sharing
// violation, whatever the system first called it.
template <typename Call> SystemError retriedWhileBusy(Platform& platform, Call call)
{
    constexpr unsigned patienceMilliseconds = 2000;
    std::uint64_t start = 0;
    for (unsigned pause = 10;; pause = std::min(pause * 2, 250U)) {
        SystemError error = call();
        if (!error.is(SystemError::Condition::busyForAMoment))
            return error;
        const std::uint64_t now = platform.monotonicMilliseconds();
        if (pause == 10)
            start = now;
        if (now - start >= patienceMilliseconds)
            return {failure::sharingViolation, error.native(),
                    SystemError::Condition::busyForAMoment};
        platform.sleepMilliseconds(static_cast<unsigned>(
            std::min<std::uint64_t>(pause, patienceMilliseconds - (now - start))));
    }
}

// The name a new copy of a file is written under: FILE.PID.tmp, or
// FILE.PID-N.tmp for the Nth try after names taken.
using TemporaryName = std::array<char, longestPath>;
void temporaryName(std::string_view file, unsigned long processId, unsigned attempt,
                   TemporaryName& into);
bool isTemporaryNameOf(std::string_view file, std::string_view name);

// Puts a new file in place of an old one, so that the name stands for the
// old file or the whole new one, never anything between. begin makes it
// exclusively under a temporary name beside the old one, with its bits and
// owner; commit fsyncs it, renames it over the old one and fsyncs the
// directory; abandon removes it. begin and commit hold their failure and
// answer false; a failed commit has removed the new file, unless replaced():
// then only the new name may not be durable yet.
class FileReplacement {
public:
    // What the file is, for the diagnostics: "table" gives "cannot create
    // the new table".
    FileReplacement(IoContext& io, std::string_view what) : io_(io), what_(what) {}
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The old file is the one found at the place; kept is its fstat when
    // it was read, else it is looked up.
    bool begin(const FilePlace& place, const FileFacts* kept);
    bool commit();
    void abandon();

    [[nodiscard]] Handle handle() const { return handle_; }
    [[nodiscard]] bool inProgress() const { return inProgress_; }
    [[nodiscard]] bool replaced() const { return replaced_; }

private:
    SystemError createListedForRemoval(const FileFacts* model);
    SystemError giveModelFacts(const FileFacts& model);
    SystemError renameListedForRemoval();
    void removeTemporary();

    IoContext& io_;
    std::string_view what_;
    const FilePlace* place_ = nullptr;
    TemporaryName temporary_{};
    // As the diagnostics show it.
    std::array<char, longestPath> shown_{};
    Handle handle_ = noHandle;
    bool inProgress_ = false;
    bool replaced_ = false;
};

// Removes the regular files under a temporary name of the file's that runs
// cut off before their end (a kill that cannot be caught, a power loss)
// left beside it, each named on standard error; anything else under such a
// name stays. Sound only under the run lock: no other run can still be
// writing one.
void removeLeftoverCopies(Platform& platform, const FilePlace& file);

} // namespace zyl
