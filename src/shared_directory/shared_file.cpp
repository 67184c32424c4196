// SPDX-License-Identifier: MIT
#include "shared_directory/shared_file.h"

#include "failure/failure.h"
#include "shared_directory/busy_wait.h"

namespace zyl {

SharedFile::SharedFile(IoContext& io, std::string_view what, FileRole role)
    : io_(io), role_(role), replacement_(io, what)
{
}

SharedFile::~SharedFile()
{
    place_.release(io_.platform);
}

void SharedFile::setName(std::string_view name)
{
    nameLength_ = name.copy(name_.data(), nameCapacity);
    name_[nameLength_] = '\0';
}

void SharedFile::assign(std::string_view name)
{
    abandon();
    setName(name);
    foundOnce_ = false;
    openedKnown_ = false;
}

SystemError SharedFile::find()
{
    SystemError error = place_.find(io_.platform, name());
    setName(place_.entry());
    return error;
}

void SharedFile::findOnce()
{
    findError_ = find();
    foundOnce_ = true;
}

// Opens what was found. A directory or a device is refused unread; a pipe
// is opened waiting for its writer, where pipes are allowed.
SystemError SharedFile::openFound()
{
    switch (place_.facts().kind) {
    case FileKind::directory:
        return SystemError::isDirectory();
    case FileKind::pipe:
        if (role_ == FileRole::readOnly)
            return openAsFound(Access::readWaiting);
        return SystemError::notRegularFile();
    case FileKind::other:
        return SystemError::notRegularFile();
    default:
        return openAsFound(Access::read);
    }
}

// A pipe put in the place of a file between the look and the open is
// opened again, waiting for its writer: opened without waiting, it could
// miss a writer that came, wrote and went.
SystemError SharedFile::openAsFound(Access access)
{
    Platform& os = io_.platform;
    // A pipe put there again and again is not chased for ever.
    for (int attempt = 0;; ++attempt) {
        BusyWait wait(os);
        SystemError error;
        do
            error = os.open(place_.directory(), place_.name(), access, 0, handle_);
        while (wait.again(error));
        if (error)
            return error;
        if (error = os.facts(handle_, opened_); error) {
            unknownFacts_ = true;
        } else {
            bool pipe = opened_.kind == FileKind::pipe && role_ == FileRole::readOnly;
            if (opened_.kind == FileKind::regular || (pipe && access == Access::readWaiting))
                return {};
            if (opened_.kind == FileKind::directory)
                error = SystemError::isDirectory();
            else if (!pipe || attempt == 3)
                error = SystemError::notRegularFile();
        }
        (void)os.close(handle_);
        if (error)
            return error;
        access = Access::readWaiting;
    }
}

bool SharedFile::open()
{
    abandon();
    Platform& os = io_.platform;
    absent_ = false;
    changed_ = false;
    directoryRemoved_ = false;
    openedKnown_ = false;
    unknownFacts_ = false;
    // A table missing from the current directory when it was found may
    // have been made since by a run that held the lock first (its name may
    // even have been listed while not yet there); there it stays, unless a
    // link leads elsewhere now.
    if (foundOnce_ && findError_.notFound() && place_.directory() == currentDirectory) {
        findOnce();
        if (!findError_ && place_.directory() != currentDirectory)
            findError_ = SystemError::replacedMeanwhile();
    }
    SystemError error = foundOnce_ ? findError_ : find();
    // A link put at the name since it was found is not followed by the
    // open; the name is found anew, under the rule for links. A file found
    // once stays where it was found: there it is judged, not followed.
    // Three times, so that a name that keeps turning into a link stops the
    // run rather than holding it.
    for (int attempt = 0; !error; ++attempt) {
        error = openFound();
        if (attempt == 3 || !error.is(SystemError::Condition::nameIsLink))
            break;
        if (foundOnce_) {
            error = judgeLinkPutInPlace();
            break;
        }
        error = find();
    }
    if (error.notFound()) {
        absent_ = place_.absent();
        FileFacts here;
        if (!os.look(currentDirectory, ".", here) && here.names == 0) {
            absent_ = false;
            directoryRemoved_ = true;
            io_.pending.hold(failure::pathNotFound, name(),
                             "the directory the run was started in has been removed; change to "
                             "the club's directory and run zyl_hi again");
            return false;
        }
    }
    if (error) {
        // What the replacement keeps comes from the file that is read, not
        // from whatever the name stands for when the replacement is made.
        if (unknownFacts_ && role_ == FileRole::replaced)
            io_.holdSystemError(error, name(), "cannot learn its permission bits and owner");
        else if (error.notFound() && !absent_)
            io_.holdSystemError(error, name(), "the name is there but leads to no file");
        else
            io_.holdSystemError(error, name());
        return false;
    }
    openedKnown_ = true;
    open_ = true;
    // A pipe brings new bytes each time by its nature.
    compared_ = steady_ && opened_.kind == FileKind::regular;
    if (compared_)
        reading_.begin();
    return true;
}

// A link that took the place of the file found once: one that may not be
// followed is refused as such; one that may is still not the file the run
// works beside.
SystemError SharedFile::judgeLinkPutInPlace()
{
    FilePlace again;
    SystemError error = again.find(io_.platform, name());
    again.release(io_.platform);
    if (error)
        return error;
    return SystemError::replacedMeanwhile();
}

bool SharedFile::sameBytesAsFirstReading()
{
    changed_ = false;
    if (!compared_ || reading_.repeatsFirst())
        return true;
    abandon();
    changed_ = true;
    io_.pending.hold(failure::sharingViolation, name(),
                     "another program replaced or wrote the file during the run; nothing was "
                     "changed; run zyl_hi again");
    return false;
}

SystemError SharedFile::read(std::span<std::uint8_t> into, std::size_t& got)
{
    SystemError error = io_.platform.read(handle_, into, got);
    if (compared_)
        reading_.take(into.first(got));
    return error;
}

SystemError SharedFile::closeReading()
{
    open_ = false;
    return io_.platform.close(handle_);
}

bool SharedFile::beginReplacement()
{
    abandon();
    if (!foundOnce_)
        findOnce();
    return replacement_.begin(place_, name(), openedKnown_ ? &opened_ : nullptr);
}

SystemError SharedFile::write(std::span<const std::uint8_t> bytes, std::size_t& put)
{
    return replacement_.write(bytes, put);
}

void SharedFile::abandon()
{
    if (open_) {
        open_ = false;
        (void)io_.platform.close(handle_);
    }
    replacement_.abandon();
}

} // namespace zyl
