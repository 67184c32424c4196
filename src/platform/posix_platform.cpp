#include "platform/posix_platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyl {

namespace {

// The temporary file that an interrupt must remove. The handler reads it
// only while armed is set, and the name is written only while it is clear.
constexpr std::size_t maxPath = 512;
char pendingTemporary[maxPath];
volatile std::sig_atomic_t armed = 0;

extern "C" void onInterrupt(int)
{
    if (armed != 0)
        ::unlink(pendingTemporary);
    ::_exit(255);
}

void disarmIfPending(const char* name)
{
    if (armed != 0 && std::strcmp(name, pendingTemporary) == 0)
        armed = 0;
}

int resultOf(int rc)
{
    return rc < 0 ? errno : 0;
}

int descriptorOf(Stream stream)
{
    return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

PosixPlatform::PosixPlatform()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigfillset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int PosixPlatform::openForReading(const char* name, Handle& handle)
{
    handle = ::open(name, O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    // A directory opens for reading on Linux but could never be read as
    // a text; refuse it here as the system would refuse to open it.
    struct stat info {};
    if (::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(handle);
        return EISDIR;
    }
    return 0;
}

int PosixPlatform::createTemporary(const char* name, unsigned permissions,
                                   Handle& handle)
{
    std::size_t length = std::strlen(name);
    if (length >= maxPath)
        return ENAMETOOLONG;
    armed = 0;
    std::memcpy(pendingTemporary, name, length + 1);
    // Armed before the file exists, so that no interrupt can fall between
    // its creation and its guard. A name that already exists is one left by
    // an earlier process of the same number, and may go.
    armed = 1;
    bool inherit = permissions != defaultPermissions;
    handle = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    inherit ? static_cast<mode_t>(permissions & 07777) : 0666);
    if (handle < 0) {
        int error = errno;
        armed = 0;
        return error;
    }
    // The creation mode passes through the umask; a file that replaces
    // another carries that file's own bits instead.
    if (inherit && ::fchmod(handle, static_cast<mode_t>(permissions & 07777)) < 0) {
        int error = errno;
        ::close(handle);
        ::unlink(name);
        armed = 0;
        return error;
    }
    return 0;
}

int PosixPlatform::permissions(const char* name, unsigned& bits)
{
    struct stat info {};
    if (::stat(name, &info) < 0)
        return errno;
    bits = static_cast<unsigned>(info.st_mode) & 07777;
    return 0;
}

int PosixPlatform::read(Handle handle, std::span<std::uint8_t> into,
                        std::size_t& got)
{
    ssize_t n = ::read(handle, into.data(), into.size());
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n < 0 ? errno : 0;
}

int PosixPlatform::write(Handle handle, std::span<const std::uint8_t> bytes,
                         std::size_t& put)
{
    ssize_t n = ::write(handle, bytes.data(), bytes.size());
    put = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n < 0 ? errno : 0;
}

int PosixPlatform::syncFile(Handle handle)
{
    return resultOf(::fsync(handle));
}

int PosixPlatform::close(Handle handle)
{
    return resultOf(::close(handle));
}

int PosixPlatform::rename(const char* from, const char* to)
{
    int error = resultOf(::rename(from, to));
    if (error == 0)
        disarmIfPending(from);
    return error;
}

int PosixPlatform::remove(const char* name)
{
    int error = resultOf(::unlink(name));
    disarmIfPending(name);
    return error;
}

int PosixPlatform::syncDirectory()
{
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = resultOf(::fsync(fd));
    // Some file systems cannot sync a directory; that is no failure of ours.
    if (error == EINVAL || error == EROFS)
        error = 0;
    int closed = resultOf(::close(fd));
    return error != 0 ? error : closed;
}

int PosixPlatform::listDirectory(DirectoryVisitor& visitor)
{
    DIR* dir = ::opendir(".");
    if (dir == nullptr)
        return errno;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        visitor.visit(entry->d_name);
    }
    int error = errno;
    ::closedir(dir);
    return error;
}

int PosixPlatform::writeStream(Stream stream,
                               std::span<const std::uint8_t> bytes,
                               std::size_t& put)
{
    return write(descriptorOf(stream), bytes, put);
}

bool PosixPlatform::isTerminal(Stream stream)
{
    return ::isatty(descriptorOf(stream)) == 1;
}

unsigned long PosixPlatform::processId()
{
    return static_cast<unsigned long>(::getpid());
}

std::string_view PosixPlatform::describeError(int error)
{
    return std::strerror(error);
}

} // namespace zyl
