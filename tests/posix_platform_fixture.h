// SPDX-License-Identifier: MIT
#pragma once

// The POSIX platform on the real system, in a scratch directory: the
// fixture and helpers of its tests, which alone include the system's
// headers. Built only for POSIX systems.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zyl::testing {

constexpr uid_t nobody = 65534;

inline std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline void putFile(const char* name, std::string_view text, mode_t mode = 0644)
{
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ::chmod(name, mode);
}

inline std::string contentsOf(const char* name)
{
    std::string text;
    int fd = ::open(name, O_RDONLY);
    if (fd < 0)
        return "(none)";
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

inline bool exists(const char* name)
{
    struct stat info {};
    return ::lstat(name, &info) == 0;
}

inline mode_t modeOf(const char* name)
{
    struct stat info {};
    return ::lstat(name, &info) == 0 ? info.st_mode & 07777 : 0;
}

#define EXPECT_SYSTEM_ERROR(call, expectedCode, expectedNumber)                                    \
    do {                                                                                           \
        SystemError said = (call);                                                                 \
        EXPECT_EQ(said.code(), (expectedCode)) << #call;                                           \
        EXPECT_EQ(said.native(), (expectedNumber))                                                 \
            << #call << ": " << std::strerror(said.native());                                      \
    } while (0)

// The same, and the condition the answer carries.
#define EXPECT_SYSTEM_ERROR_AS(call, expectedCondition, expectedCode, expectedNumber)              \
    do {                                                                                           \
        SystemError saidAs = (call);                                                               \
        EXPECT_TRUE(saidAs.is(SystemError::Condition::expectedCondition))                          \
            << #call << ": condition " << static_cast<int>(saidAs.condition());                    \
        EXPECT_SYSTEM_ERROR(saidAs, expectedCode, expectedNumber);                                 \
    } while (0)

// Runs the check in a child process and answers its exit status; a
// failed expectation in the child counts as its failure.
template <typename Check> int inChild(Check check)
{
    pid_t child = ::fork();
    if (child == 0) {
        check();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

#define EXPECT_EXITED_WITH(status, expected)                                                       \
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (expected)) << "status " << (status)

// Record locks belong to a process: another one holds the lock here, until
// the last copy of the pipe's end that tells it to let go is closed.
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

    // A child keeps the pipe's end for the time given.
    void letGoAfter(unsigned milliseconds)
    {
        keeper_ = ::fork();
        if (keeper_ == 0) {
            ::usleep(milliseconds * 1000);
            ::_exit(0);
        }
        ::close(releaseEnd_);
        releaseEnd_ = -1;
    }
    ~LockHolder()
    {
        if (releaseEnd_ >= 0)
            ::close(releaseEnd_);
        ::waitpid(child_, nullptr, 0);
        if (keeper_ > 0)
            ::waitpid(keeper_, nullptr, 0);
    }

private:
    pid_t child_ = -1;
    pid_t keeper_ = -1;
    int releaseEnd_ = -1;
};

// Whether another process finds the file's lock held.
inline bool heldForOthers(const char* name)
{
    int status = inChild([&] {
        int fd = ::open(name, O_RDWR);
        struct flock exclusive {};
        exclusive.l_type = F_WRLCK;
        ::_exit(fd >= 0 && ::fcntl(fd, F_SETLK, &exclusive) < 0 ? 0 : 1);
    });
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The scratch directory is the current one; sub, a directory in it, is open
// under a handle of its own, for the calls relative to a directory other
// than the current one.
class PosixPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zyl_posix.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        // Nobody, for the denials, must be able to enter it.
        ::chmod(directory_.c_str(), 0755);
        ASSERT_EQ(::getcwd(previous_, sizeof previous_), previous_);
        ASSERT_EQ(::chdir(directory_.c_str()), 0);
        ASSERT_EQ(::mkdir("sub", 0755), 0);
        sub = ::open("sub", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(sub, 0);
    }
    void TearDown() override
    {
        ::close(sub);
        ASSERT_EQ(::chdir(previous_), 0);
        std::error_code ignored;
        std::filesystem::permissions(directory_, std::filesystem::perms::all, ignored);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory_, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(directory_, ignored);
    }

    // Root passes every permission check, so a denial is checked as
    // nobody in a child process. Any other user owns the scratch directory
    // and is kept from changing it by its bits for the time of the check.
    template <typename Check> void asOtherUser(Check check)
    {
        if (::geteuid() != 0) {
            ::chmod(directory_.c_str(), 0555);
            ::chmod("sub", 0555);
            check();
            ::chmod("sub", 0755);
            ::chmod(directory_.c_str(), 0755);
            return;
        }
        constexpr int cannotBecomeNobody = 3;
        int status = inChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(cannotBecomeNobody);
            check();
        });
        if (WIFEXITED(status) && WEXITSTATUS(status) == cannotBecomeNobody)
            GTEST_SKIP() << "this system does not let root become nobody";
        EXPECT_EXITED_WITH(status, 0);
    }

    Platform& os = systemPlatform();
    Handle sub = noHandle;

private:
    std::string directory_;
    char previous_[4096] = {};
};

} // namespace zyl::testing
