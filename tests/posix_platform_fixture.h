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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

#define EXPECT_SYSTEM_ERROR(call, expectedCode, expectedNumber)                                    \
    do {                                                                                           \
        SystemError said = (call);                                                                 \
        EXPECT_EQ(said.code(), (expectedCode)) << #call;                                           \
        EXPECT_EQ(said.native(), (expectedNumber))                                                 \
            << #call << ": " << std::strerror(said.native());                                      \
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
    }
    void TearDown() override
    {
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
            check();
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
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    Platform& os = systemPlatform();

private:
    std::string directory_;
    char previous_[4096] = {};
};

} // namespace zyl::testing
