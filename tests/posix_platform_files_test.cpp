// SPDX-License-Identifier: MIT
// The POSIX platform's file and directory calls on the real system: each
// call's main path and the program's codes for what the system refuses, so
// that a wrong mapping of an error number fails here.
#include "posix_platform_fixture.h"

namespace zyl::testing {
namespace {

TEST_F(PosixPlatformTest, OpensAndReadsARegularFileToItsEnd)
{
    putFile("zyl.hi", "ANNA\r\n3\r\n");
    Handle handle = -1;
    ASSERT_FALSE(os.openForReading("zyl.hi", handle));
    std::uint8_t buffer[64];
    std::size_t got = 0;
    ASSERT_FALSE(os.read(handle, buffer, got));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "ANNA\r\n3\r\n");
    ASSERT_FALSE(os.read(handle, buffer, got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(os.close(handle));
    EXPECT_SYSTEM_ERROR(os.close(handle), systemFailure::generalFailure, EBADF);
}

// The look at a file just opened reuses the status of its opening; after a
// read, or on a descriptor closed and given to another file, it must be the
// system's answer of now.
TEST_F(PosixPlatformTest, TheLookAtAnOpenFileIsOfTheFileAsItIsNow)
{
    putFile("zyl.hi", "ANNA\r\n3\r\n");
    Handle handle = -1;
    ASSERT_FALSE(os.openForReading("zyl.hi", handle));
    FileIdentity opened;
    ASSERT_FALSE(os.identifyOpen(handle, opened));
    EXPECT_TRUE(opened.regular);
    EXPECT_EQ(opened.size, 9u);
    int writer = ::open("zyl.hi", O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "BERT\r\n", 6), 6);
    ::close(writer);
    std::uint8_t buffer[64];
    std::size_t got = 0;
    ASSERT_FALSE(os.read(handle, buffer, got));
    FileIdentity now;
    ASSERT_FALSE(os.identifyOpen(handle, now));
    EXPECT_EQ(now.size, 15u);

    putFile("other", "ANNA\r\n");
    Handle first = -1;
    ASSERT_FALSE(os.openForReading("other", first));
    ASSERT_FALSE(os.close(first));
    Handle made = -1;
    ASSERT_FALSE(os.createExclusive("made", nullptr, made));
    ASSERT_EQ(made, first);
    FileIdentity fresh;
    ASSERT_FALSE(os.identifyOpen(made, fresh));
    EXPECT_EQ(fresh.size, 0u);
    EXPECT_FALSE(os.close(made));
    EXPECT_FALSE(os.close(handle));
}

TEST_F(PosixPlatformTest, OpeningMapsEachRefusalOntoItsCode)
{
    putFile("plain", "x");
    ASSERT_EQ(::mkdir("folder", 0755), 0);
    ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
    ASSERT_EQ(::symlink("loop", "loop"), 0);
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    struct Case {
        const char* name;
        std::uint16_t code;
        int number;
    };
    for (const Case& c : {
             Case{"missing", systemFailure::fileNotFound, ENOENT},
             Case{"dangling", systemFailure::fileNotFound, ENOENT},
             Case{"folder", systemFailure::accessDenied, EISDIR},
             Case{"plain/below", systemFailure::pathNotFound, ENOTDIR},
             Case{"loop", systemFailure::pathNotFound, ELOOP},
         }) {
        Handle handle = -1;
        EXPECT_SYSTEM_ERROR(os.openForReading(c.name, handle), c.code, c.number);
        EXPECT_SYSTEM_ERROR(os.openForReadingOrPipe(c.name, handle), c.code, c.number);
    }
    // Neither a pipe as the table nor a device is read, and neither waits.
    for (const char* name : {"fifo", "/dev/null"}) {
        Handle handle = -1;
        SystemError said = os.openForReading(name, handle);
        EXPECT_TRUE(said.is(SystemError::Condition::notRegularFile)) << name;
        EXPECT_EQ(said.code(), systemFailure::accessDenied) << name;
    }
}

TEST_F(PosixPlatformTest, ASocketIsNoFileToRead)
{
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket");
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Handle handle = -1;
    EXPECT_TRUE(
        os.openForReadingOrPipe("socket", handle).is(SystemError::Condition::notRegularFile));
    ::close(sock);
}

TEST_F(PosixPlatformTest, APipeIsReadWhenItMayBeOne)
{
    ASSERT_EQ(::mkfifo("WIRKLICH.DA", 0644), 0);
    int status = -1;
    pid_t writer = ::fork();
    if (writer == 0) {
        int fd = ::open("WIRKLICH.DA", O_WRONLY);
        ::_exit(fd >= 0 && ::write(fd, "ANNA\r\n", 6) == 6 ? 0 : 1);
    }
    Handle handle = -1;
    ASSERT_FALSE(os.openForReadingOrPipe("WIRKLICH.DA", handle));
    std::uint8_t buffer[16];
    std::size_t got = 0;
    std::string text;
    do {
        ASSERT_FALSE(os.read(handle, buffer, got));
        text.append(reinterpret_cast<char*>(buffer), got);
    } while (got > 0);
    EXPECT_EQ(text, "ANNA\r\n");
    EXPECT_FALSE(os.close(handle));
    ::waitpid(writer, &status, 0);
    EXPECT_EQ(status, 0);
}

TEST_F(PosixPlatformTest, AFileThisUserMayNotReadIsDenied)
{
    putFile("zyl.hi", "ANNA\r\n3\r\n", 0600);
    if (::geteuid() != 0)
        ::chmod("zyl.hi", 0);
    asOtherUser([&] {
        Handle handle = -1;
        EXPECT_SYSTEM_ERROR(os.openForReading("zyl.hi", handle), systemFailure::accessDenied,
                            EACCES);
        FileFacts facts;
        ASSERT_FALSE(os.inspect("zyl.hi", facts));
        EXPECT_SYSTEM_ERROR(facts.writeError, systemFailure::accessDenied, EACCES);
    });
}

TEST_F(PosixPlatformTest, ALinkOfAnotherUserInASharedStickyDirectoryIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can have another user make the link";
    ASSERT_EQ(::mkdir("shared", 01777), 0);
    ASSERT_EQ(::chmod("shared", 01777), 0);
    putFile("shared/target", "x");
    asOtherUser([] { ASSERT_EQ(::symlink("target", "shared/zyl.hi"), 0); });
    Handle handle = -1;
    SystemError said = os.openForReading("shared/zyl.hi", handle);
    EXPECT_TRUE(said.is(SystemError::Condition::linkNotFollowed));
    EXPECT_EQ(said.code(), systemFailure::accessDenied);
    // Root's own link there is followed.
    ASSERT_EQ(::symlink("target", "shared/own"), 0);
    ASSERT_FALSE(os.openForReading("shared/own", handle));
    EXPECT_FALSE(os.close(handle));
}

TEST_F(PosixPlatformTest, ANewFileTakesTheModelsBitsWhateverTheUmask)
{
    putFile("zyl.hi", "old", 0640);
    FileFacts facts;
    ASSERT_FALSE(os.inspect("zyl.hi", facts));
    EXPECT_EQ(facts.permissions, 0640u);
    EXPECT_EQ(facts.owner, ::geteuid());
    EXPECT_EQ(facts.group, ::getegid());
    EXPECT_FALSE(facts.writeError);

    mode_t before = ::umask(0077);
    Handle handle = -1;
    facts.permissions = 0664;
    SystemError made = os.createExclusive("zyl.hi.1.tmp", &facts, handle);
    ::umask(before);
    ASSERT_FALSE(made);
    std::size_t put = 0;
    ASSERT_FALSE(os.write(handle, bytesOf("new"), put));
    EXPECT_EQ(put, 3u);
    EXPECT_FALSE(os.syncFile(handle));
    FileFacts opened;
    ASSERT_FALSE(os.inspectOpen(handle, "zyl.hi.1.tmp", opened));
    EXPECT_EQ(opened.permissions, 0664u);
    EXPECT_FALSE(os.close(handle));
    EXPECT_EQ(contentsOf("zyl.hi.1.tmp"), "new");

    Handle again = -1;
    SystemError taken = os.createExclusive("zyl.hi.1.tmp", nullptr, again);
    EXPECT_TRUE(taken.is(SystemError::Condition::nameTaken));
    EXPECT_EQ(taken.native(), EEXIST);
    EXPECT_SYSTEM_ERROR(os.createExclusive("missing/zyl.hi", nullptr, again),
                        systemFailure::fileNotFound, ENOENT);
    asOtherUser([&] {
        Handle denied = -1;
        EXPECT_SYSTEM_ERROR(os.createExclusive("zyl.hi.2.tmp", nullptr, denied),
                            systemFailure::accessDenied, EACCES);
    });
}

TEST_F(PosixPlatformTest, CallsOnAHandleThatIsNotOpenFail)
{
    const Handle closed = 999;
    std::uint8_t buffer[4];
    std::size_t count = 0;
    FileFacts facts;
    EXPECT_SYSTEM_ERROR(os.read(closed, buffer, count), systemFailure::generalFailure, EBADF);
    EXPECT_SYSTEM_ERROR(os.write(closed, bytesOf("x"), count), systemFailure::generalFailure,
                        EBADF);
    EXPECT_SYSTEM_ERROR(os.syncFile(closed), systemFailure::generalFailure, EBADF);
    EXPECT_SYSTEM_ERROR(os.inspectOpen(closed, "zyl.hi", facts), systemFailure::generalFailure,
                        EBADF);
    EXPECT_SYSTEM_ERROR(os.inspect("missing", facts), systemFailure::fileNotFound, ENOENT);
}

// SIGXFSZ is ignored, so a write past the limit fails with its error.
TEST_F(PosixPlatformTest, AWritePastTheFileSizeLimitIsADiskFull)
{
    int status = inChild([&] {
        Handle handle = -1;
        ASSERT_FALSE(os.createExclusive("zyl.hi.1.tmp", nullptr, handle));
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        std::string block(8192, 'x');
        std::size_t put = 0;
        ASSERT_FALSE(os.write(handle, bytesOf(block), put));
        EXPECT_EQ(put, 4096u);
        EXPECT_SYSTEM_ERROR(os.write(handle, bytesOf(block), put), systemFailure::diskFull, EFBIG);
        EXPECT_EQ(put, 0u);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(PosixPlatformTest, RenameAndRemoveMapTheirRefusals)
{
    putFile("zyl.hi.1.tmp", "new");
    putFile("zyl.hi", "old");
    ASSERT_FALSE(os.rename("zyl.hi.1.tmp", "zyl.hi"));
    EXPECT_EQ(contentsOf("zyl.hi"), "new");
    EXPECT_FALSE(exists("zyl.hi.1.tmp"));
    Handle directory = -1;
    ASSERT_FALSE(os.openDirectory("zyl.hi", directory));
    EXPECT_FALSE(os.syncDirectory(directory));
    EXPECT_FALSE(os.closeDirectory(directory));

    ASSERT_EQ(::mkdir("folder", 0755), 0);
    putFile("folder/inside", "x");
    EXPECT_SYSTEM_ERROR(os.rename("missing", "zyl.hi"), systemFailure::fileNotFound, ENOENT);
    EXPECT_SYSTEM_ERROR(os.rename("zyl.hi", "folder"), systemFailure::accessDenied, EISDIR);
    EXPECT_SYSTEM_ERROR(os.remove("missing"), systemFailure::fileNotFound, ENOENT);
    SystemError folder = os.remove("folder");
    EXPECT_EQ(folder.code(), systemFailure::accessDenied);
    EXPECT_TRUE(folder.native() == EISDIR || folder.native() == EPERM) << folder.native();
    asOtherUser([&] {
        EXPECT_SYSTEM_ERROR(os.remove("zyl.hi"), systemFailure::accessDenied, EACCES);
        EXPECT_SYSTEM_ERROR(os.rename("zyl.hi", "other"), systemFailure::accessDenied, EACCES);
    });
    ASSERT_FALSE(os.remove("zyl.hi"));
    EXPECT_FALSE(exists("zyl.hi"));
}

class Names final : public DirectoryVisitor {
public:
    void visit(std::string_view name) override { seen.emplace(name); }
    std::set<std::string> seen;
};

TEST_F(PosixPlatformTest, ListsEveryEntryOfTheDirectory)
{
    std::set<std::string> made;
    for (int i = 0; i < 300; ++i) {
        std::string name = "zyl.hi." + std::to_string(i) + ".tmp";
        putFile(name.c_str(), "");
        made.insert(name);
    }
    Names names;
    ASSERT_FALSE(os.listDirectory(names));
    for (const std::string& name : made)
        EXPECT_EQ(names.seen.count(name), 1u) << name;

    ASSERT_EQ(::mkdir("closed", 0311), 0);
    ASSERT_EQ(::chmod("closed", 0311), 0);
    asOtherUser([&] {
        ASSERT_EQ(::chdir("closed"), 0);
        Names none;
        EXPECT_SYSTEM_ERROR(os.listDirectory(none), systemFailure::accessDenied, EACCES);
    });
}

} // namespace
} // namespace zyl::testing
