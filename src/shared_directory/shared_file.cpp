// SPDX-License-Identifier: MIT
#include "shared_directory/shared_file.h"

#include "failure/failure.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zyl {

void RepeatedReading::begin(FileKind kind)
{
    kind_ = kind;
    length_ = 0;
    hash_ = hashBasis;
    differs_ = false;
}

void RepeatedReading::add(std::span<const std::uint8_t> bytes)
{
    std::size_t n = 0;
    if (length_ < keptBytes) {
        n = std::min(bytes.size(), keptBytes - static_cast<std::size_t>(length_));
        std::uint8_t* kept = first_.data() + length_;
        if (!firstDone_)
            std::memcpy(kept, bytes.data(), n);
        else if (length_ + n > firstLength_ || std::memcmp(kept, bytes.data(), n) != 0)
            differs_ = true;
    }
    constexpr std::uint64_t hashPrime = 1099511628211ULL;
    for (std::uint8_t byte : bytes.subspan(n))
        hash_ = (hash_ ^ byte) * hashPrime;
    length_ += bytes.size();
}

bool RepeatedReading::repeatsFirst()
{
    if (!firstDone_) {
        firstDone_ = true;
        firstLength_ = length_;
        firstHash_ = hash_;
        firstKind_ = kind_;
        return true;
    }
    return kind_ == firstKind_ && !differs_ && length_ == firstLength_ && hash_ == firstHash_;
}

SharedFile::~SharedFile()
{
    place_.release(io_.platform);
}

void SharedFile::assign(std::string_view name)
{
    abandon();
    place_.assign(name);
    foundOnce_ = false;
    opened_.reset();
}

void SharedFile::findOnce()
{
    findError_ = place_.find(io_.platform);
    foundOnce_ = true;
}

bool SharedFile::open()
{
    abandon();
    opened_.reset();
    Platform& os = io_.platform;
    // A table missing from the current directory when it was found may
    // have been made since by a run that held the lock first (its name may
    // even have been listed while not yet there); there it stays, unless a
    // link leads elsewhere now.
    if (foundOnce_ && findError_.notFound() && place_.directory() == currentDirectory) {
        findOnce();
        if (!findError_ && place_.directory() != currentDirectory)
            findError_ = SystemError::replacedMeanwhile();
    }
    SystemError error = foundOnce_ ? findError_ : place_.find(os);
    // A link put at the name since it was found is not followed by the
    // open; the name is found anew, under the rule for links. In place of a
    // file found once, one that may not be followed is refused as such, and
    // one that may is still not the file the run works beside.
    for (int tries = 1; !error; ++tries) {
        error = openFound();
        if (tries == changingNameTries || !error.is(SystemError::Condition::nameIsLink))
            break;
        if (foundOnce_) {
            FilePlace again;
            again.assign(name());
            error = again.find(os);
            again.release(os);
            if (!error)
                error = SystemError::replacedMeanwhile();
            break;
        }
        error = place_.find(os);
    }
    FileFacts here;
    if (error.notFound() && !os.lstat(currentDirectory, ".", here) && here.linkCount == 0)
        error = {failure::pathNotFound, 0, SystemError::Condition::directoryRemoved};
    openFailure_ = error;
    if (error) {
        holdOpenFailure(error);
        return false;
    }
    if (compareReadings_)
        reading_.begin(opened_->kind);
    return true;
}

void SharedFile::holdOpenFailure(SystemError error, std::string_view doing)
{
    // What the replacement keeps comes from the file that is read, not
    // from whatever the name stands for when the replacement is made.
    if (error.is(SystemError::Condition::factsUnknown) && role_ == FileRole::readAndReplaced)
        doing = "cannot learn its permission bits and owner";
    else if (error.notFound() && !error.is(SystemError::Condition::absent))
        doing = "the name is there but leads to no file";
    io_.holdSystemError(error, name(), doing);
}

// A directory or a device is refused unread; a pipe is opened waiting for
// its writer, where pipes are allowed.
SystemError SharedFile::openFound()
{
    switch (place_.facts().kind) {
    case FileKind::directory:
        return SystemError::isDirectory();
    case FileKind::pipe:
        if (role_ == FileRole::readOnly)
            return openAsFound(Access::readWaitingForWriter);
        return SystemError::notRegularFile();
    case FileKind::other:
        return SystemError::notRegularFile();
    default:
        return openAsFound(Access::readWithoutWaiting);
    }
}

// A pipe put in the place of a file between the look and the open is
// opened again, waiting for its writer: opened without waiting, it could
// miss a writer that came, wrote and went.
SystemError SharedFile::openAsFound(Access access)
{
    Platform& os = io_.platform;
    for (int tries = 1;; ++tries) {
        SystemError error = retriedWhileBusy(os, [&] {
            return os.open(place_.directory(), place_.name(), access, 0, handle_);
        });
        if (error) {
            handle_ = noHandle;
            return error;
        }
        FileFacts facts;
        if (error = os.fstat(handle_, facts); error) {
            error = {error.code(), error.native(), SystemError::Condition::factsUnknown};
        } else {
            bool pipe = facts.kind == FileKind::pipe && role_ == FileRole::readOnly;
            if (facts.kind == FileKind::regular ||
                (pipe && access == Access::readWaitingForWriter)) {
                opened_ = facts;
                return {};
            }
            if (facts.kind == FileKind::directory)
                error = SystemError::isDirectory();
            else if (!pipe || tries == changingNameTries)
                error = SystemError::notRegularFile();
        }
        (void)os.close(std::exchange(handle_, noHandle));
        if (error)
            return error;
        access = Access::readWaitingForWriter;
    }
}

SystemError SharedFile::compareWithFirstReading()
{
    if (!compareReadings_ || reading_.repeatsFirst())
        return {};
    return {failure::sharingViolation, 0, SystemError::Condition::readingsDiffer};
}

SystemError SharedFile::read(std::span<std::uint8_t> into, std::size_t& got)
{
    SystemError error = io_.platform.read(handle_, into, got);
    if (compareReadings_)
        reading_.add(into.first(got));
    return error;
}

bool SharedFile::beginReplacement()
{
    abandon();
    if (!foundOnce_)
        findOnce();
    return replacement_.begin(place_, opened_ ? &*opened_ : nullptr);
}

void SharedFile::abandon()
{
    if (handle_ != noHandle)
        (void)io_.platform.close(std::exchange(handle_, noHandle));
    replacement_.abandon();
}

} // namespace zyl
