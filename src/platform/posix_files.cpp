// SPDX-License-Identifier: MIT
#include "platform/posix_system.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#if ZYL_LINUX_CALLS
#include <sys/syscall.h>
#include <sys/xattr.h>
#endif

namespace zyl {

using namespace posix;

namespace {

FileFacts factsOf(const struct stat& info)
{
    FileFacts facts;
    const mode_t mode = info.st_mode;
    facts.kind = S_ISREG(mode) ? FileKind::regular
        : S_ISDIR(mode)        ? FileKind::directory
        : S_ISLNK(mode)        ? FileKind::link
        : S_ISFIFO(mode)       ? FileKind::pipe
                               : FileKind::other;
    facts.permissions = static_cast<unsigned>(info.st_mode) & 0777;
    facts.owner = static_cast<std::uint32_t>(info.st_uid);
    facts.group = static_cast<std::uint32_t>(info.st_gid);
    facts.device = static_cast<std::uint64_t>(info.st_dev);
    facts.fileId = static_cast<std::uint64_t>(info.st_ino);
    facts.linkCount = static_cast<std::uint32_t>(info.st_nlink);
    return facts;
}

// How O_NOFOLLOW says that the name is a link.
bool refusedAsLink(int error)
{
#ifdef EFTYPE
    if (error == EFTYPE)
        return true;
#endif
    return error == ELOOP || error == EMLINK;
}

// ENAMETOOLONG when the target may not have fitted.
SystemError endTarget(ssize_t length, std::span<char> target)
{
    if (length < 0)
        return lastError();
    if (static_cast<std::size_t>(length) >= target.size())
        return posixError(ENAMETOOLONG);
    target[static_cast<std::size_t>(length)] = '\0';
    return {};
}

#if ZYL_LINUX_CALLS
// The facts and the target from one O_PATH descriptor of the link itself.
SystemError readLinkOnce(int at, const char* name, FileFacts& link, std::span<char> target)
{
    int fd = repeated([&] { return ::openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0)
        return lastError();
    struct stat info {};
    SystemError error = resultOf(repeated([&] { return ::fstat(fd, &info); }));
    if (!error) {
        link = factsOf(info);
        error = !S_ISLNK(info.st_mode)
            ? posixError(EINVAL)
            : endTarget(::readlinkat(fd, "", target.data(), target.size()), target);
    }
    ::close(fd);
    return error;
}
#else
// POSIX.1-2008 names the change time st_ctim, macOS st_ctimespec.
bool sameChangeTime(const struct stat& a, const struct stat& b)
{
#ifdef __APPLE__
    const timespec &x = a.st_ctimespec, &y = b.st_ctimespec;
#else
    const timespec &x = a.st_ctim, &y = b.st_ctim;
#endif
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
}

// An lstat, the readlink, a second lstat: the same inode with the same
// change time is the same link, unchanged between the two.
SystemError readLinkOnce(int at, const char* name, FileFacts& link, std::span<char> target)
{
    for (int attempt = 0; attempt < changingNameTries; ++attempt) {
        struct stat before {};
        struct stat after {};
        if (repeated([&] { return ::fstatat(at, name, &before, AT_SYMLINK_NOFOLLOW); }) < 0)
            return lastError();
        link = factsOf(before);
        if (!S_ISLNK(before.st_mode))
            return posixError(EINVAL);
        ssize_t length = ::readlinkat(at, name, target.data(), target.size());
        // EINVAL: no link any more, which the next look shows.
        if (length < 0 && errno != EINVAL)
            return lastError();
        if (repeated([&] { return ::fstatat(at, name, &after, AT_SYMLINK_NOFOLLOW); }) < 0)
            return lastError();
        if (length >= 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino &&
            sameChangeTime(before, after))
            return endTarget(length, target);
    }
    return posixError(EAGAIN);
}
#endif

#if ZYL_LINUX_CALLS
constexpr const char* accessAttribute = "system.posix_acl_access";

int makeNewFile(int at, const char* name, int flags, mode_t bits)
{
    return repeated([&] { return ::openat(at, name, flags, bits); });
}

// ENODATA: the file has none; EOPNOTSUPP: its file system has no ACLs.
bool noAccessList(int error)
{
    return error == ENODATA || error == EOPNOTSUPP;
}

SystemError learnAccessList(int fd, FileFacts& facts)
{
    std::span<std::uint8_t> room = facts.accessList;
    ssize_t size =
        repeated([&] { return ::fgetxattr(fd, accessAttribute, room.data(), room.size()); });
    if (size >= 0)
        facts.accessListSize = static_cast<std::uint16_t>(size);
    else if (noAccessList(errno))
        facts.accessListSize = 0;
    else if (errno == ERANGE)
        facts.accessListSize = FileFacts::accessListTooLong;
    else
        return lastError();
    return {};
}

// The model's access ACL set, or where it has none the file's own removed;
// changed: the file's bits changed with it.
SystemError giveAccessList(int fd, const struct stat& /*info*/, const FileFacts& model,
                           bool& changed)
{
    const std::uint16_t size = model.accessListSize;
    changed = false;
    if (size == FileFacts::accessListUnknown)
        return {};
    if (size > model.accessList.size())
        return posixError(E2BIG);
    if (size == 0 && repeated([&] { return ::fgetxattr(fd, accessAttribute, nullptr, 0); }) < 0)
        return noAccessList(errno) ? SystemError{} : lastError();
    changed = true;
    if (size == 0)
        return resultOf(repeated([&] { return ::fremovexattr(fd, accessAttribute); }));
    return resultOf(repeated(
        [&] { return ::fsetxattr(fd, accessAttribute, model.accessList.data(), size, 0); }));
}
#else
// No call of POSIX.1-2008 sees an ACL, but a directory's default one shows
// in what it does to a new file: it stands in for the umask. Made under a
// umask that clears every bit, a file that has bits all the same (and lets
// fchmod clear them, as FAT does not) took one, which this build can neither
// give nor remove: setPermissions refuses that file. Either way the file then
// gets the bits it would have had.
struct {
    dev_t device;
    ino_t file;
} madeWithAccessList{};

int makeNewFile(int at, const char* name, int flags, mode_t bits)
{
    const mode_t umask = ::umask(0777);
    int fd = repeated([&] { return ::openat(at, name, flags, bits); });
    ::umask(umask);
    madeWithAccessList = {};
    struct stat info {};
    if (fd < 0)
        return fd;
    if (::fstat(fd, &info) < 0 || (info.st_mode & 0777) == 0) {
        if (repeated([&] { return ::fchmod(fd, bits & ~umask); }) == 0)
            return fd;
        int error = errno;
        ::close(fd);
        ::unlinkat(at, name, 0);
        errno = error;
        return -1;
    }
    const mode_t made = info.st_mode & 0777;
    if (::fchmod(fd, 0) == 0 && ::fstat(fd, &info) == 0 && (info.st_mode & 0777) == 0) {
        madeWithAccessList = {info.st_dev, info.st_ino};
        ::fchmod(fd, made);
    }
    return fd;
}

SystemError learnAccessList(int /*fd*/, FileFacts& /*facts*/)
{
    return {};
}

SystemError giveAccessList(int /*fd*/, const struct stat& info, const FileFacts& /*model*/,
                           bool& changed)
{
    changed = false;
    bool took = info.st_ino == madeWithAccessList.file && info.st_dev == madeWithAccessList.device;
    return took ? posixError(ENOTSUP) : SystemError{};
}
#endif

// A descriptor of the directory that reading and syncing can use: the
// handle itself, or a fresh one of "." (fresh, for the caller to close) for
// the current directory and for a handle opened for search alone.
SystemError usableDirectory(Handle directory, int& fd, bool& fresh)
{
    fresh = directory == currentDirectory;
#ifdef O_PATH
    int flags = fresh ? 0 : repeated([&] { return ::fcntl(directory, F_GETFL); });
    fresh = fresh || (flags >= 0 && (flags & O_PATH) != 0);
#endif
    fd = directory;
    if (!fresh)
        return {};
    int at = directoryDescriptor(directory);
    fd = repeated([&] { return ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    return fd < 0 ? lastError() : SystemError{};
}

} // namespace

SystemError SystemPlatform::openDirectory(Handle at, const char* path, Handle& directory)
{
    directory = noHandle;
    int dir = directoryDescriptor(at);
    int fd = repeated([&] { return ::openat(dir, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    int error = fd < 0 ? errno : 0;
#ifdef O_PATH
    // A directory that may be searched but not read (-wx) still takes the
    // *at calls under O_PATH. "." is asked for to be read or synced, and its
    // refusal stands.
    if (error == EACCES && std::strcmp(path, ".") != 0 &&
        repeated([&] { return ::faccessat(dir, path, X_OK, AT_EACCESS); }) == 0) {
        fd = repeated([&] { return ::openat(dir, path, O_PATH | O_DIRECTORY | O_CLOEXEC); });
        error = fd < 0 ? errno : 0;
    }
#endif
    if (error != 0)
        return posixError(error);
    directory = fd;
    return {};
}

SystemError SystemPlatform::lstat(Handle at, const char* name, FileFacts& facts)
{
    struct stat info {};
    int dir = directoryDescriptor(at);
    if (repeated([&] { return ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW); }) < 0)
        return lastError();
    facts = factsOf(info);
    return {};
}

SystemError SystemPlatform::readLink(Handle at, const char* name, FileFacts& link,
                                     std::span<char> target)
{
    if (target.empty())
        return posixError(ENAMETOOLONG);
    target[0] = '\0';
    return readLinkOnce(directoryDescriptor(at), name, link, target);
}

SystemError SystemPlatform::open(Handle at, const char* name, Access access, unsigned permissions,
                                 Handle& handle)
{
    handle = noHandle;
    int flags = O_NOFOLLOW | O_CLOEXEC |
        (access == Access::createNew                ? O_WRONLY | O_CREAT | O_EXCL
             : access == Access::readWithoutWaiting ? O_RDONLY | O_NONBLOCK
                                                    : O_RDONLY);
    auto bits = static_cast<mode_t>(permissions & 0777);
    int dir = directoryDescriptor(at);
    int fd = access == Access::createNew ? makeNewFile(dir, name, flags, bits)
                                         : repeated([&] { return ::openat(dir, name, flags); });
    if (fd < 0) {
        int error = errno;
        if (refusedAsLink(error))
            return {posixError(error).code(), error, SystemError::Condition::nameIsLink};
        return posixError(error);
    }
    if (access == Access::createNew && fd <= STDERR_FILENO) {
        // Output for a standard stream must never land in a new file.
        ::close(fd);
        ::unlinkat(dir, name, 0);
        return posixError(EBADF);
    }
    handle = fd;
    return {};
}

// faccessat answers for the effective user, read-only file systems included.
SystemError SystemPlatform::mayWrite(Handle at, const char* name)
{
    int dir = directoryDescriptor(at);
    return resultOf(repeated([&] { return ::faccessat(dir, name, W_OK, AT_EACCESS); }));
}

SystemError SystemPlatform::rename(Handle at, const char* from, const char* to,
                                   ExistingName existing)
{
    int dir = directoryDescriptor(at);
    if (existing == ExistingName::replaced)
        return resultOf(repeated([&] { return ::renameat(dir, from, dir, to); }));
#if ZYL_LINUX_CALLS
    // RENAME_NOREPLACE; a file system that does not know it says EINVAL.
    constexpr unsigned noReplace = 1;
    long renamed =
        repeated([&] { return ::syscall(SYS_renameat2, dir, from, dir, to, noReplace); });
    if (renamed == 0 || (errno != EINVAL && errno != ENOSYS))
        return resultOf(renamed);
#endif
    // A link never replaces. Should the old name not go, neither does the
    // new one stay: the call did all or nothing.
    if (repeated([&] { return ::linkat(dir, from, dir, to, 0); }) < 0)
        return lastError();
    if (repeated([&] { return ::unlinkat(dir, from, 0); }) == 0)
        return {};
    SystemError error = lastError();
    (void)::unlinkat(dir, to, 0);
    return error;
}

SystemError SystemPlatform::remove(Handle at, const char* name)
{
    int dir = directoryDescriptor(at);
    return resultOf(repeated([&] { return ::unlinkat(dir, name, 0); }));
}

// closedir closes the descriptor fdopendir was given: a handle's own
// descriptor is listed through a copy, which shares its position.
SystemError SystemPlatform::list(Handle directory, DirectoryVisitor& visitor)
{
    int fd = -1;
    bool fresh = false;
    if (SystemError error = usableDirectory(directory, fd, fresh))
        return error;
    if (!fresh && (fd = repeated([&] { return ::fcntl(directory, F_DUPFD_CLOEXEC, 0); })) < 0)
        return lastError();
    // fdopendir asks fcntl about the descriptor, which a signal may cut short.
    DIR* entries = nullptr;
    do
        entries = ::fdopendir(fd);
    while (entries == nullptr && errno == EINTR);
    if (entries == nullptr) {
        SystemError error = lastError();
        ::close(fd);
        return error;
    }
    // A handle listed before stands at its end.
    ::rewinddir(entries);
    SystemError error;
    for (;;) {
        // readdir returns NULL at the end and on error; only errno tells.
        errno = 0;
        const dirent* entry = ::readdir(entries);
        if (entry == nullptr && errno == EINTR)
            continue;
        if (entry == nullptr) {
            error = resultOf(errno == 0 ? 0 : -1);
            break;
        }
        visitor.visit(entry->d_name);
    }
    ::closedir(entries);
    return error;
}

SystemError SystemPlatform::fstat(Handle handle, FileFacts& facts)
{
    struct stat info {};
    int rc = handle == currentDirectory
        ? repeated([&] { return ::fstatat(AT_FDCWD, ".", &info, 0); })
        : repeated([&] { return ::fstat(handle, &info); });
    if (rc < 0)
        return lastError();
    facts = factsOf(info);
    return facts.kind == FileKind::regular ? learnAccessList(handle, facts) : SystemError{};
}

// The owner and group first, as a change of them may clear bits; then the
// access ACL, which sets the bits from its entries; then the bits. Each only
// where it differs, which most often it does not.
SystemError SystemPlatform::setPermissions(Handle handle, const FileFacts& model, Give give)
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
    bool listChanged = false;
    if (SystemError error = giveAccessList(handle, info, model, listChanged))
        return error;
    if (givenAway || listChanged || (info.st_mode & 07777) != bits)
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

// After EINTR the descriptor is released all the same; closing it again
// could close another's.
SystemError SystemPlatform::close(Handle handle)
{
    if (handle == currentDirectory || ::close(handle) == 0 || errno == EINTR)
        return {};
    return lastError();
}

std::string_view SystemPlatform::describeError(SystemError error)
{
    if (error.is(SystemError::Condition::tooManyLinks))
        return std::strerror(ELOOP);
    if (error.is(SystemError::Condition::nameTooLong))
        return std::strerror(ENAMETOOLONG);
    return std::strerror(error.native());
}

} // namespace zyl
