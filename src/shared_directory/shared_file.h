// SPDX-License-Identifier: MIT
#pragma once

#include "failure/failure.h"
#include "shared_directory/file_place.h"
#include "shared_directory/file_replacement.h"
#include "shared_directory/repeated_reading.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zyl {

// What the run does with a named file. One it replaces must be a regular
// file, and its permission bits and owner are learnt from the file as it
// was opened; one it only reads may also be a pipe another program writes.
enum class FileRole : std::uint8_t { replaced, readOnly };

// A named file of the shared directory: where its name leads (FilePlace),
// opened past a program that holds it for a moment, and, for writing,
// replaced by a new file in one step.
//
// open and beginReplacement hold their failure in the IoContext and answer
// false; read and write answer the system's error for the caller to hold.
class SharedFile {
public:
    static constexpr std::size_t nameCapacity = 79;

    // What the file is, for the diagnostics ("table").
    SharedFile(IoContext& io, std::string_view what, FileRole role);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // From now on every reading of the file must repeat the bytes of the
    // first one: a file read several times in a run is one list, not parts
    // of two (RepeatedReading). Pipes are exempt.
    void keepSameFile() { steady_ = true; }
    // At the end of a reading: holds sharingViolation, and answers false,
    // when its bytes are not those of the first reading.
    bool sameBytesAsFirstReading();
    // The last failed open or check found the file changed, or found the
    // directory removed: the file is not missing, whatever the open said.
    [[nodiscard]] bool changed() const { return changed_; }
    [[nodiscard]] bool directoryRemoved() const { return directoryRemoved_; }

    // Names the file; whatever was open is dropped without a word.
    void assign(std::string_view name);
    // Finds where the name leads now, once: every later open and the
    // replacement use what was found, and so do the lock and the sweep
    // that work beside the file. Without it, each open finds the name
    // anew. A failure to find is told by the open.
    void findOnce();
    [[nodiscard]] const FilePlace& place() const { return place_; }
    // What findOnce found is a regular file.
    [[nodiscard]] bool foundRegularFile() const
    {
        return foundOnce_ && !findError_.failed() && place_.facts().kind == FileKind::regular;
    }
    bool open();
    SystemError read(std::span<std::uint8_t> into, std::size_t& got);
    SystemError closeReading();

    // A new file beside the one found, with the facts of the file as it
    // was last opened, or as it is now when it was not.
    bool beginReplacement();
    SystemError write(std::span<const std::uint8_t> bytes, std::size_t& put);
    // Makes the new file durable and puts it in place of the named one.
    bool commitReplacement() { return replacement_.commit(); }
    // Closes a file open for reading, or removes the new file.
    void abandon();

    [[nodiscard]] std::string_view name() const { return {name_.data(), nameLength_}; }
    // After a failed open: no entry of the name is there under any case,
    // which alone makes the file a missing one.
    [[nodiscard]] bool absent() const { return absent_; }
    [[nodiscard]] bool replaced() const { return replacement_.replaced(); }

private:
    SystemError find();
    SystemError openFound();
    SystemError judgeLinkPutInPlace();
    SystemError openAsFound(Access access);
    void setName(std::string_view name);

    IoContext& io_;
    FileRole role_;
    std::array<char, nameCapacity + 1> name_{};
    std::size_t nameLength_ = 0;
    FilePlace place_;
    bool foundOnce_ = false;
    SystemError findError_;
    Handle handle_ = noHandle;
    bool open_ = false;
    bool absent_ = false;
    // The file as it was last opened for reading.
    FileFacts opened_;
    bool openedKnown_ = false;
    // The look at the file just opened failed.
    bool unknownFacts_ = false;
    bool steady_ = false;
    bool compared_ = false;
    RepeatedReading reading_;
    bool changed_ = false;
    bool directoryRemoved_ = false;
    FileReplacement replacement_;
};

} // namespace zyl
