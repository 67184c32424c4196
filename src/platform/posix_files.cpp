// SPDX-License-Identifier: MIT
// The calls on an open file or directory: its facts, its bits and owner,
// reading, writing, syncing and closing.
#include "platform/posix_system.h"
#include "platform/system_platform.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace zyl {

using namespace posix;

SystemError SystemPlatform::facts(Handle handle, FileFacts& facts)
{
    struct stat info {};
    int rc = handle == currentDirectory
        ? repeated([&] { return ::fstatat(AT_FDCWD, ".", &info, 0); })
        : repeated([&] { return ::fstat(handle, &info); });
    if (rc < 0)
        return lastError();
    facts = factsOf(info);
    return {};
}

// The owner and group first, as a change of them may clear bits; each only
// where it differs, which most often it does not.
SystemError SystemPlatform::giveFacts(Handle handle, const FileFacts& model, Give give)
{
    struct stat info {};
    if (repeated([&] { return ::fstat(handle, &info); }) < 0)
        return lastError();
    auto bits = static_cast<mode_t>(model.permissions & 0777);
    bool owner = give == Give::ownerAndGroup && info.st_uid != model.owner;
    bool group = give != Give::bits && info.st_gid != model.group;
    bool givenAway = owner || group;
    auto newOwner = owner ? static_cast<uid_t>(model.owner) : static_cast<uid_t>(-1);
    auto newGroup = group ? static_cast<gid_t>(model.group) : static_cast<gid_t>(-1);
    if (givenAway && repeated([&] { return ::fchown(handle, newOwner, newGroup); }) < 0)
        return lastError();
    if (givenAway || (info.st_mode & 07777) != bits)
        return resultOf(repeated([&] { return ::fchmod(handle, bits); }));
    return {};
}

SystemError SystemPlatform::read(Handle handle, std::span<std::uint8_t> into, std::size_t& got)
{
    ssize_t n = repeated([&] { return ::read(handle, into.data(), into.size()); });
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return resultOf(n);
}

SystemError SystemPlatform::write(Handle handle, std::span<const std::uint8_t> bytes,
                                  std::size_t& put)
{
    ssize_t n = repeated([&] { return ::write(handle, bytes.data(), bytes.size()); });
    put = n > 0 ? static_cast<std::size_t>(n) : 0;
    return resultOf(n);
}

SystemError SystemPlatform::sync(Handle handle)
{
    int fd = -1;
    bool fresh = false;
    if (SystemError error = usableDirectory(handle, fd, fresh))
        return error;
    int error = repeated([&] { return ::fsync(fd); }) < 0 ? errno : 0;
    // Some file systems cannot sync a directory; that is no failure of ours.
    struct stat info {};
    if ((error == EINVAL || error == EROFS) && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        error = 0;
    if (fresh)
        ::close(fd);
    return posixError(error);
}

// The current directory was never opened, so there is nothing to close.
SystemError SystemPlatform::close(Handle handle)
{
    return handle == currentDirectory ? SystemError{} : closeOnce(handle);
}

} // namespace zyl
