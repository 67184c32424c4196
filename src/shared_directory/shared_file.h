// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "shared_directory/file_place.h"
#include "shared_directory/file_replacement.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zyl {

// A file read several times in a run is one list: every later reading must
// repeat the kind and bytes of the first, whatever the file's identity or
// times say. A copy saved with the same bytes goes on; an overwrite of the
// same size with its time set back does not, nor a pipe in a file's place.
class RepeatedReading {
public:
    void begin(FileKind kind);
    void add(std::span<const std::uint8_t> bytes);
    // At the end of a reading: whether it was the first or repeated it.
    [[nodiscard]] bool repeatsFirst();

private:
    // Kept byte for byte as far as this goes (more than the longest list a
    // run takes); what lies past it is compared by a 64-bit FNV-1a hash.
    static constexpr std::size_t keptBytes = 65536;
    static constexpr std::uint64_t hashBasis = 14695981039346656037ULL;

    std::array<std::uint8_t, keptBytes> first_;
    std::uint64_t firstLength_ = 0;
    std::uint64_t firstHash_ = 0;
    FileKind firstKind_ = FileKind::regular;
    bool firstDone_ = false;
    FileKind kind_ = FileKind::regular;
    std::uint64_t length_ = 0;
    std::uint64_t hash_ = hashBasis;
    bool differs_ = false;
};

// What the run does with a named file. One it replaces must be a regular
// file, and its permission bits and owner are learnt from the file as it
// was opened; one it only reads may also be a pipe another program writes.
enum class FileRole : std::uint8_t { readAndReplaced, readOnly };

// A named file of the shared directory: where its name leads (FilePlace),
// opened past a program that holds it a moment, and replaced by a new file
// in one step (FileReplacement).
class SharedFile {
public:
    SharedFile(IoContext& io, std::string_view what, FileRole role)
        : io_(io), replacement_(io, what), role_(role)
    {
    }
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // Names the file; whatever was open is dropped without a word.
    void assign(std::string_view name);
    // Finds where the name leads, once: every later open, the replacement,
    // the lock and the sweep use what was found; without it, each open
    // finds the name anew. A failure to find is told by the open.
    void findOnce();
    [[nodiscard]] const FilePlace& place() const { return place_; }
    [[nodiscard]] bool foundRegularFile() const
    {
        return foundOnce_ && !findError_.failed() && place_.facts().kind == FileKind::regular;
    }
    // From now on every reading is compared with the first (RepeatedReading).
    void compareReadings() { compareReadings_ = true; }
    // At the end of a reading: readingsDiffer when it differs from the first.
    SystemError compareWithFirstReading();
    // Why the last open failed; its condition (absent, directoryRemoved,
    // replacedMeanwhile) tells more than the code.
    [[nodiscard]] SystemError openFailure() const { return openFailure_; }
    // Holds the failure of an open as the open does, with what the open was
    // for before the system's words.
    void holdOpenFailure(SystemError error, std::string_view doing = {});
    // Closes a file open for reading, or removes the new file.
    void abandon();

    [[nodiscard]] std::string_view name() const { return place_.nameHere(); }
    [[nodiscard]] bool replaced() const { return replacement_.replaced(); }

protected:
    // False, with the failure held, when the file cannot be opened.
    bool open();
    SystemError read(std::span<std::uint8_t> into, std::size_t& got);
    // A new file beside the one found, with the facts of the file as it
    // was last opened, or as it is now when it was not.
    bool beginReplacement();

    IoContext& io_;
    FileReplacement replacement_;
    // Open for reading; noHandle when not.
    Handle handle_ = noHandle;

private:
    SystemError openFound();
    SystemError openAsFound(Access access);

    FileRole role_;
    FilePlace place_;
    bool foundOnce_ = false;
    SystemError findError_;
    SystemError openFailure_;
    // The file as it was last opened for reading.
    std::optional<FileFacts> opened_;
    bool compareReadings_ = false;
    RepeatedReading reading_;
};

} // namespace zyl
