// SPDX-License-Identifier: MIT
// The POSIX platform's run lock, interrupt removal, streams and clock on the
// real system, with the codes for what the system refuses.
#include "posix_platform_fixture.h"

namespace zyl::testing {
namespace {

// Record locks belong to a process: another one holds the lock here.
class LockHolder {
public:
    explicit LockHolder(const char* name)
    {
        int ready[2];
        int release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            int fd = ::open(name, O_RDWR | O_CREAT, 0644);
            struct flock exclusive {};
            exclusive.l_type = F_WRLCK;
            bool locked = fd >= 0 && ::fcntl(fd, F_SETLK, &exclusive) == 0;
            (void)!::write(ready[1], locked ? "y" : "n", 1);
            char c;
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        releaseEnd_ = release[1];
        char answer = 'n';
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        ::close(ready[0]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void letGo()
    {
        if (child_ <= 0)
            return;
        if (releaseEnd_ >= 0)
            ::close(releaseEnd_);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

    // The holder lets go once the last copy of the pipe's end closes: a
    // child keeps one for the time given.
    void letGoAfter(unsigned milliseconds)
    {
        pid_t keeper = ::fork();
        if (keeper == 0) {
            ::usleep(milliseconds * 1000);
            ::_exit(0);
        }
        ::close(releaseEnd_);
        releaseEnd_ = -1;
        keeper_ = keeper;
    }
    ~LockHolder()
    {
        letGo();
        if (keeper_ > 0)
            ::waitpid(keeper_, nullptr, 0);
    }

private:
    pid_t child_ = -1;
    pid_t keeper_ = -1;
    int releaseEnd_ = -1;
};

TEST_F(PosixPlatformTest, TakesTheLockAndMakesItsFileWithTheModelsBits)
{
    FileFacts model;
    model.permissions = 0664;
    model.owner = ::geteuid();
    model.group = ::getegid();
    mode_t before = ::umask(0077);
    Handle handle = -1;
    SystemError taken = os.waitForLock("zyl.hi.lock", &model, 0, handle);
    ::umask(before);
    ASSERT_FALSE(taken);
    struct stat info {};
    ASSERT_EQ(::stat("zyl.hi.lock", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_FALSE(os.unlock(handle));
    // Let go, it is there to be taken again.
    ASSERT_FALSE(os.waitForLock("zyl.hi.lock", nullptr, 0, handle));
    EXPECT_FALSE(os.unlock(handle));
}

TEST_F(PosixPlatformTest, ALockAnotherProcessHoldsIsHeldUntilItLetsGo)
{
    LockHolder holder("zyl.hi.lock");
    Handle handle = -1;
    EXPECT_TRUE(
        os.waitForLock("zyl.hi.lock", nullptr, 0, handle).is(SystemError::Condition::lockHeld));
    std::uint64_t start = os.monotonicMilliseconds();
    EXPECT_TRUE(
        os.waitForLock("zyl.hi.lock", nullptr, 200, handle).is(SystemError::Condition::lockHeld));
    EXPECT_GE(os.monotonicMilliseconds() - start, 200u);

    // A waiter goes on once the holder lets go during its wait.
    holder.letGoAfter(100);
    ASSERT_FALSE(os.waitForLock("zyl.hi.lock", nullptr, 30000, handle));
    EXPECT_FALSE(os.unlock(handle));
    holder.letGo();
}

TEST_F(PosixPlatformTest, ALockFileThisUserMayNotOpenIsRefused)
{
    putFile("zyl.hi.lock", "", 0600);
    if (::geteuid() != 0)
        ::chmod("zyl.hi.lock", 0);
    ASSERT_EQ(::mkdir("folder.lock", 0755), 0);
    asOtherUser([&] {
        Handle handle = -1;
        SystemError refused = os.waitForLock("zyl.hi.lock", nullptr, 0, handle);
        EXPECT_TRUE(refused.is(SystemError::Condition::lockRefused));
        EXPECT_SYSTEM_ERROR(refused, systemFailure::accessDenied, EACCES);
    });
    Handle handle = -1;
    EXPECT_SYSTEM_ERROR(os.waitForLock("folder.lock", nullptr, 0, handle),
                        systemFailure::accessDenied, EISDIR);
}

TEST_F(PosixPlatformTest, AnInterruptRemovesTheListedFilesNewestFirstAndSaysSo)
{
    putFile("zyl.hi.lock", "");
    putFile("zyl.hi.1.tmp", "");
    putFile("kept", "");
    putFile("said", "");
    int status = inChild([&] {
        int said = ::open("said", O_WRONLY);
        ::dup2(said, STDERR_FILENO);
        EXPECT_FALSE(os.removeOnInterrupt("zyl.hi.lock"));
        EXPECT_FALSE(os.removeOnInterrupt("zyl.hi.1.tmp"));
        EXPECT_FALSE(os.removeOnInterrupt("kept"));
        os.forgetOnInterrupt("kept");
        os.noticeOnInterrupt("zyl_hi: zyl.hi: interrupted\n");
        // Held, the signal waits for the release.
        os.holdInterrupts();
        ::raise(SIGTERM);
        if (!exists("zyl.hi.1.tmp"))
            ::_exit(2);
        os.releaseInterrupts();
        ::_exit(3);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == systemFailure::interrupted)
        << "status " << status;
    EXPECT_FALSE(exists("zyl.hi.lock"));
    EXPECT_FALSE(exists("zyl.hi.1.tmp"));
    EXPECT_TRUE(exists("kept"));
    EXPECT_EQ(contentsOf("said"), "zyl_hi: zyl.hi: interrupted\n");
}

TEST_F(PosixPlatformTest, StreamsAndTheSystemsWays)
{
    putFile("stream", "");
    int saved = ::dup(STDERR_FILENO);
    int file = ::open("stream", O_WRONLY);
    ::dup2(file, STDERR_FILENO);
    std::size_t put = 0;
    SystemError written = os.writeStream(Stream::error, bytesOf("message\n"), put);
    bool terminal = os.isTerminal(Stream::error);
    int readOnly = ::open("stream", O_RDONLY);
    ::dup2(readOnly, STDERR_FILENO);
    SystemError refused = os.writeStream(Stream::error, bytesOf("lost"), put);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    ::close(readOnly);
    EXPECT_FALSE(written);
    EXPECT_FALSE(terminal);
    EXPECT_EQ(contentsOf("stream"), "message\n");
    EXPECT_SYSTEM_ERROR(refused, systemFailure::generalFailure, EBADF);

    bool cleared = true;
    EXPECT_FALSE(os.clearTerminal(Stream::output, cleared));
    EXPECT_FALSE(cleared);
    EXPECT_EQ(os.lineEnd(), "\n");
    EXPECT_FALSE(os.slashStartsOption());
    EXPECT_EQ(os.processId(), static_cast<unsigned long>(::getpid()));
    EXPECT_EQ(os.describeError(SystemError(systemFailure::fileNotFound, ENOENT)),
              std::string_view(std::strerror(ENOENT)));
    std::uint64_t start = os.monotonicMilliseconds();
    os.sleepMilliseconds(20);
    EXPECT_GE(os.monotonicMilliseconds() - start, 20u);
}

} // namespace
} // namespace zyl::testing
