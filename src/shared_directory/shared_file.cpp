// SPDX-License-Identifier: MIT
#include "shared_directory/shared_file.h"

#include "failure/failure_codes.h"
#include "shared_directory/busy_wait.h"
#include "shared_directory/name_lookup.h"

namespace zyl {

SharedFile::SharedFile(IoContext& io, std::string_view what, FileRole role)
    : io_(io), role_(role), replacement_(io, what)
{
}

void SharedFile::setName(std::string_view name)
{
    nameLength_ = name.copy(name_.data(), nameCapacity);
    name_[nameLength_] = '\0';
    path_ = name_;
}

bool SharedFile::followLinks()
{
    if (SystemError error = io_.platform.resolveLinks(name_.data(), path_); error) {
        path_ = name_;
        io_.holdSystemError(error, name(), "cannot follow the link");
        return false;
    }
    return true;
}

void SharedFile::assign(std::string_view name)
{
    abandon();
    setName(name);
    factsKnown_ = false;
}

SystemError SharedFile::openAsNamed()
{
    Platform& os = io_.platform;
    return role_ == FileRole::readOnly ? os.openForReadingOrPipe(path_.data(), handle_)
                                       : os.openForReading(path_.data(), handle_);
}

// A file that another program has open for a moment is waited for.
SystemError SharedFile::openWaitingOutBusy()
{
    BusyWait wait(io_.platform);
    SystemError error;
    do
        error = openAsNamed();
    while (wait.again(error));
    return error;
}

bool SharedFile::open()
{
    abandon();
    Platform& os = io_.platform;
    absent_ = false;
    changed_ = false;
    directoryRemoved_ = false;
    factsKnown_ = false;
    SystemError error = openWaitingOutBusy();
    if (error.notFound()) {
        // Without the listing, another case may still be there: not missing.
        std::array<char, nameCapacity + 1> found{};
        bool exact = false;
        if (SystemError listed = findNameIgnoringCase(os, name(), found, exact); listed) {
            error = listed;
        } else if (found[0] != '\0') {
            setName(found.data());
            error = openWaitingOutBusy();
        } else {
            // An entry that is there but leads nowhere (a link to a file
            // that is gone) is not a missing file.
            absent_ = !exact;
        }
    }
    if (error.notFound() && os.currentDirectoryRemoved()) {
        absent_ = false;
        directoryRemoved_ = true;
        io_.pending.hold(failure::pathNotFound, name(),
                         "the directory the run was started in has been removed; change to the "
                         "club's directory and run zyl_hi again");
        return false;
    }
    if (error) {
        if (error.notFound() && !absent_)
            io_.holdSystemError(error, name(), "the name is there but leads to no file");
        else
            io_.holdSystemError(error, name());
        return false;
    }
    // What the replacement keeps comes from the file that is read, not from
    // whatever the name stands for when the replacement is made.
    if (role_ == FileRole::replaced) {
        if (error = os.inspectOpen(handle_, path_.data(), facts_); error) {
            (void)os.close(handle_);
            io_.holdSystemError(error, name(), "cannot learn its permission bits and owner");
            return false;
        }
        factsKnown_ = true;
    }
    reading_ = true;
    return unchangedSinceFirstOpen();
}

bool SharedFile::unchangedSinceFirstOpen()
{
    changed_ = false;
    if (!steady_ || !reading_)
        return true;
    FileIdentity now;
    SystemError error = io_.platform.identifyOpen(handle_, now);
    if (!error && (!now.regular || !firstKnown_)) {
        first_ = now;
        firstKnown_ = now.regular;
        return true;
    }
    if (!error && now == first_)
        return true;
    abandon();
    if (error) {
        io_.holdSystemError(error, name(), "cannot tell whether it is the file read before");
        return false;
    }
    changed_ = true;
    io_.pending.hold(failure::sharingViolation, name(),
                     "another program replaced or wrote the file during the run; nothing was "
                     "changed; run zyl_hi again");
    return false;
}

SystemError SharedFile::read(std::span<std::uint8_t> into, std::size_t& got)
{
    return io_.platform.read(handle_, into, got);
}

SystemError SharedFile::closeReading()
{
    reading_ = false;
    return io_.platform.close(handle_);
}

bool SharedFile::beginReplacement()
{
    abandon();
    return replacement_.begin(path(), factsKnown_ ? &facts_ : nullptr);
}

SystemError SharedFile::write(std::span<const std::uint8_t> bytes, std::size_t& put)
{
    return replacement_.write(bytes, put);
}

void SharedFile::abandon()
{
    if (reading_) {
        reading_ = false;
        (void)io_.platform.close(handle_);
    }
    replacement_.abandon();
}

} // namespace zyl
