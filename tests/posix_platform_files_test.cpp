// SPDX-License-Identifier: MIT
// The POSIX platform's calls on names and on open files, on the real system:
// each call's main path, relative to a directory handle other than the
// current one, and the program's codes for what the system refuses, so that
// a wrong mapping of an error number fails here.
#include "posix_platform_fixture.h"

#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>

namespace zyl::testing {
namespace {

// Runs the POSIX platform's calls on names and open files against real files, links, pipes and a
// socket, and compares facts, bytes and errors with what direct system calls set up or report.
// Each refusal is checked as a pair, the program's code and the system's error number, since
// several numbers share one code. The names in pathRefusals fail as listed only after
// makeRefusingNames has run in the same test. Missing rights are tested through asOtherUser, and
// the lowered file size limit is kept inside a child process.
struct Refusal {
    const char* name;
    std::uint16_t code;
    int number;
};

// Names in sub that lead nowhere, each in its own way.
void makeRefusingNames()
{
    putFile("sub/plain", "x");
    ASSERT_EQ(::symlink("loop", "sub/loop"), 0);
}
const Refusal pathRefusals[] = {
    {"missing", failure::fileNotFound, ENOENT},
    {"plain/below", failure::pathNotFound, ENOTDIR},
    {"loop/below", failure::pathNotFound, ELOOP},
};

TEST_F(PosixPlatformTest, LooksAtANameWithoutFollowingIt)
{
    putFile("sub/zyl.hi", "ANNA\r\n", 0640);
    putFile("only.here", "");
    ASSERT_EQ(::symlink("zyl.hi", "sub/link"), 0);
    ASSERT_EQ(::mkfifo("sub/fifo", 0644), 0);
    FileFacts file;
    ASSERT_FALSE(os.lstat(sub, "zyl.hi", file));
    struct stat info {};
    ASSERT_EQ(::stat("sub/zyl.hi", &info), 0);
    EXPECT_EQ(file.kind, FileKind::regular);
    EXPECT_EQ(file.permissions, 0640u);
    EXPECT_EQ(file.owner, ::geteuid());
    EXPECT_EQ(file.group, ::getegid());
    EXPECT_EQ(file.linkCount, 1u);
    EXPECT_EQ(file.fileId, info.st_ino);
    FileFacts facts;
    ASSERT_FALSE(os.lstat(sub, "link", facts));
    EXPECT_EQ(facts.kind, FileKind::link);
    EXPECT_FALSE(facts.sameFile(file));
    ASSERT_FALSE(os.lstat(sub, "fifo", facts));
    EXPECT_EQ(facts.kind, FileKind::pipe);
    ASSERT_FALSE(os.lstat(currentDirectory, "/dev/null", facts));
    EXPECT_EQ(facts.kind, FileKind::other);
    ASSERT_EQ(::chmod("sub", 0750), 0);
    ASSERT_FALSE(os.lstat(sub, ".", facts));
    EXPECT_EQ(facts.kind, FileKind::directory);
    EXPECT_EQ(facts.permissions, 0750u);
    EXPECT_SYSTEM_ERROR(os.lstat(sub, "only.here", facts), failure::fileNotFound, ENOENT);

    // A directory removed while open has no name left.
    ASSERT_EQ(::mkdir("gone", 0755), 0);
    int gone = ::open("gone", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::rmdir("gone"), 0);
    ASSERT_FALSE(os.lstat(gone, ".", facts));
    EXPECT_EQ(facts.linkCount, 0u);
    ::close(gone);
    makeRefusingNames();
    for (const Refusal& r : pathRefusals) {
        SCOPED_TRACE(r.name);
        EXPECT_SYSTEM_ERROR(os.lstat(sub, r.name, facts), r.code, r.number);
    }
}

TEST_F(PosixPlatformTest, ReadsALinksTargetWithTheFactsOfThatLink)
{
    ASSERT_EQ(::symlink("../club/zyl.hi", "sub/zyl.hi"), 0);
    char target[64];
    std::memset(target, 'x', sizeof target);
    FileFacts link;
    ASSERT_FALSE(os.readLink(sub, "zyl.hi", link, target));
    EXPECT_STREQ(target, "../club/zyl.hi");
    EXPECT_EQ(link.kind, FileKind::link);
    EXPECT_EQ(link.owner, ::geteuid());
    char small[14];
    EXPECT_SYSTEM_ERROR(os.readLink(sub, "zyl.hi", link, small), failure::pathNotFound,
                        ENAMETOOLONG);
    putFile("sub/plain", "");
    EXPECT_SYSTEM_ERROR(os.readLink(sub, "plain", link, target), failure::generalFailure, EINVAL);
    EXPECT_EQ(link.kind, FileKind::regular);
    EXPECT_SYSTEM_ERROR(os.readLink(sub, "missing", link, target), failure::fileNotFound, ENOENT);
    if (::geteuid() != 0)
        return;
    // Another user's link: its owner is the one who made it.
    ASSERT_EQ(::chmod("sub", 0777), 0);
    asOtherUser([] { ASSERT_EQ(::symlink("/etc/shadow", "sub/planted"), 0); });
    ASSERT_FALSE(os.readLink(sub, "planted", link, target));
    EXPECT_EQ(link.owner, nobody);
    EXPECT_STREQ(target, "/etc/shadow");
}

TEST_F(PosixPlatformTest, MakesANewFileWithTheBitsAsTheUmaskLeavesThem)
{
    mode_t before = ::umask(027);
    Handle handle = noHandle;
    SystemError made = os.open(sub, "zyl.hi.1.tmp", Access::createNew, 0666, handle);
    ::umask(before);
    ASSERT_FALSE(made);
    EXPECT_EQ(modeOf("sub/zyl.hi.1.tmp"), 0640u);
    EXPECT_FALSE(exists("zyl.hi.1.tmp"));
    std::size_t put = 0;
    ASSERT_FALSE(os.write(handle, bytesOf("new"), put));
    EXPECT_EQ(put, 3u);
    EXPECT_FALSE(os.sync(handle));
    // The bits whatever the umask, and an owner only where asked.
    FileFacts model;
    model.permissions = 0604;
    model.owner = ::geteuid() == 0 ? nobody : ::geteuid();
    model.group = ::geteuid() == 0 ? nobody : ::getegid();
    ASSERT_FALSE(
        os.setPermissions(handle, model, ::geteuid() == 0 ? Give::ownerAndGroup : Give::bits));
    FileFacts now;
    ASSERT_FALSE(os.fstat(handle, now));
    EXPECT_EQ(now.permissions, 0604u);
    EXPECT_EQ(now.owner, model.owner);
    EXPECT_EQ(now.group, model.group);
    EXPECT_FALSE(os.close(handle));
    EXPECT_EQ(contentsOf("sub/zyl.hi.1.tmp"), "new");

    // A link at the name is a name taken: nothing is made where it leads.
    ASSERT_EQ(::symlink("elsewhere", "sub/planted"), 0);
    for (const char* name : {"zyl.hi.1.tmp", "planted"}) {
        SCOPED_TRACE(name);
        EXPECT_SYSTEM_ERROR_AS(os.open(sub, name, Access::createNew, 0666, handle), nameTaken,
                               failure::generalFailure, EEXIST);
    }
    EXPECT_FALSE(exists("sub/elsewhere"));
    EXPECT_SYSTEM_ERROR(os.open(sub, "missing/zyl.hi", Access::createNew, 0666, handle),
                        failure::fileNotFound, ENOENT);
    asOtherUser([&] {
        Handle denied = noHandle;
        EXPECT_SYSTEM_ERROR(os.open(sub, "zyl.hi.2.tmp", Access::createNew, 0666, denied),
                            failure::accessDenied, EACCES);
    });
}

TEST_F(PosixPlatformTest, OpensAFileToReadAndRefusesALinkAtTheName)
{
    putFile("sub/zyl.hi", "ANNA\r\n3\r\n");
    Handle handle = noHandle;
    ASSERT_FALSE(os.open(sub, "zyl.hi", Access::readWithoutWaiting, 0, handle));
    std::uint8_t buffer[64];
    std::size_t got = 0;
    ASSERT_FALSE(os.read(handle, buffer, got));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "ANNA\r\n3\r\n");
    ASSERT_FALSE(os.read(handle, buffer, got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(os.close(handle));
    EXPECT_SYSTEM_ERROR(os.close(handle), failure::generalFailure, EBADF);

    makeRefusingNames();
    ASSERT_EQ(::symlink("zyl.hi", "sub/link"), 0);
    ASSERT_EQ(::symlink("nowhere", "sub/dangling"), 0);
    for (const char* name : {"link", "dangling", "loop"}) {
        SCOPED_TRACE(name);
        for (Access access : {Access::readWithoutWaiting, Access::readWaitingForWriter})
            EXPECT_SYSTEM_ERROR_AS(os.open(sub, name, access, 0, handle), nameIsLink,
                                   failure::pathNotFound, ELOOP);
    }
    for (const Refusal& r : pathRefusals) {
        SCOPED_TRACE(r.name);
        EXPECT_SYSTEM_ERROR(os.open(sub, r.name, Access::readWithoutWaiting, 0, handle), r.code,
                            r.number);
    }
    // A socket does not open at all.
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "sub/socket");
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_SYSTEM_ERROR(os.open(sub, "socket", Access::readWithoutWaiting, 0, handle),
                        failure::notReady, ENXIO);
    ::close(sock);
    // A directory opens, and refuses the read.
    ASSERT_EQ(::mkdir("sub/folder", 0755), 0);
    ASSERT_FALSE(os.open(sub, "folder", Access::readWithoutWaiting, 0, handle));
    EXPECT_SYSTEM_ERROR(os.read(handle, buffer, got), failure::accessDenied, EISDIR);
    EXPECT_FALSE(os.close(handle));

    ::chmod("sub/zyl.hi", ::geteuid() == 0 ? 0600 : 0);
    asOtherUser([&] {
        Handle denied = noHandle;
        EXPECT_SYSTEM_ERROR(os.open(sub, "zyl.hi", Access::readWithoutWaiting, 0, denied),
                            failure::accessDenied, EACCES);
    });
}

// A pipe without a writer opens for reading at once; waiting, it is read
// once its writer comes.
TEST_F(PosixPlatformTest, APipeIsOpenedWithOrWithoutWaitingForItsWriter)
{
    ASSERT_EQ(::mkfifo("sub/WIRKLICH.DA", 0644), 0);
    Handle handle = noHandle;
    ASSERT_FALSE(os.open(sub, "WIRKLICH.DA", Access::readWithoutWaiting, 0, handle));
    FileFacts facts;
    ASSERT_FALSE(os.fstat(handle, facts));
    EXPECT_EQ(facts.kind, FileKind::pipe);
    EXPECT_FALSE(os.close(handle));

    pid_t writer = ::fork();
    if (writer == 0) {
        int fd = ::open("sub/WIRKLICH.DA", O_WRONLY);
        ::_exit(fd >= 0 && ::write(fd, "ANNA\r\n", 6) == 6 ? 0 : 1);
    }
    ASSERT_FALSE(os.open(sub, "WIRKLICH.DA", Access::readWaitingForWriter, 0, handle));
    std::uint8_t buffer[16];
    std::size_t got = 0;
    std::string text;
    do {
        ASSERT_FALSE(os.read(handle, buffer, got));
        text.append(reinterpret_cast<char*>(buffer), got);
    } while (got > 0);
    EXPECT_EQ(text, "ANNA\r\n");
    EXPECT_FALSE(os.close(handle));
    int status = -1;
    ::waitpid(writer, &status, 0);
    EXPECT_EXITED_WITH(status, 0);
}

TEST_F(PosixPlatformTest, MayWriteAsksForTheEffectiveUser)
{
    putFile("sub/zyl.hi", "", 0644);
    EXPECT_FALSE(os.mayWrite(sub, "zyl.hi"));
    EXPECT_SYSTEM_ERROR(os.mayWrite(sub, "missing"), failure::fileNotFound, ENOENT);
    if (::geteuid() != 0)
        ::chmod("sub/zyl.hi", 0444);
    asOtherUser(
        [&] { EXPECT_SYSTEM_ERROR(os.mayWrite(sub, "zyl.hi"), failure::accessDenied, EACCES); });
}

TEST_F(PosixPlatformTest, CallsOnAHandleThatIsNotOpenFail)
{
    const Handle closed = 999;
    std::uint8_t buffer[4];
    std::size_t count = 0;
    FileFacts facts;
    constexpr auto general = failure::generalFailure;
    EXPECT_SYSTEM_ERROR(os.read(closed, buffer, count), general, EBADF);
    EXPECT_SYSTEM_ERROR(os.write(closed, bytesOf("x"), count), general, EBADF);
    EXPECT_SYSTEM_ERROR(os.sync(closed), general, EBADF);
    EXPECT_SYSTEM_ERROR(os.fstat(closed, facts), general, EBADF);
    EXPECT_SYSTEM_ERROR(os.setPermissions(closed, facts, Give::bits), general, EBADF);
    EXPECT_SYSTEM_ERROR(os.lstat(closed, "zyl.hi", facts), general, EBADF);
    EXPECT_SYSTEM_ERROR(os.close(closed), general, EBADF);
    // The current directory needs no opening, and no closing either.
    EXPECT_FALSE(os.close(currentDirectory));
    EXPECT_FALSE(os.fstat(currentDirectory, facts));
    EXPECT_EQ(facts.kind, FileKind::directory);
}

#if ZYL_LINUX_CALLS
constexpr bool keepsAccessLists = true;
#else
constexpr bool keepsAccessLists = false;
#endif

bool setfacl(const std::string& arguments)
{
    return std::system(("setfacl " + arguments + " 2>/dev/null").c_str()) == 0;
}

// What getfacl says of the file: its entries, by number, without a heading.
std::string accessListOf(const std::string& path)
{
    std::string text;
    FILE* said = ::popen(("getfacl -c -n " + path + " 2>&1").c_str(), "r");
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, said)) > 0;)
        text.append(buffer, n);
    ::pclose(said);
    return text;
}

// An ACL of the user nobody, or the reason why none can be set here.
bool accessListsWork()
{
    putFile("probe", "");
    return setfacl("-m u:65534:r-- probe");
}

struct AccessListRow {
    const char* what;
    // setfacl's words for the old file's access ACL and for its directory's
    // default ACL; "" for none.
    const char* old;
    const char* directoryDefault;
};

const AccessListRow accessListRows[] = {
    {"an ACL where the directory has no default", "u:65534:r--", ""},
    {"entries and a mask over a directory's default", "u:65534:rw-,g::r--,m::r--", "u:65533:rwx"},
    {"none over a directory's default", "", "u:65534:r--"},
};

// The new file gets exactly its model's access ACL, and none where the model
// has none. The portable build sees no ACL: it gives none, and refuses a file
// that took its directory's default one.
TEST_F(PosixPlatformTest, ANewFileGetsTheAccessListOfItsModelAndNoOther)
{
    if (!accessListsWork())
        GTEST_SKIP() << "setfacl cannot set an ACL on this file system";
    for (const AccessListRow& row : accessListRows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all("club");
        ASSERT_EQ(::mkdir("club", 0755), 0);
        putFile("club/zyl.hi", "old", 0640);
        const std::string old = row.old, inherited = row.directoryDefault;
        ASSERT_TRUE(old.empty() || setfacl("-m " + old + " club/zyl.hi"));
        ASSERT_TRUE(inherited.empty() || setfacl("-d -m " + inherited + " club"));
        Handle handle = noHandle;
        FileFacts model;
        ASSERT_FALSE(os.open(currentDirectory, "club/zyl.hi", Access::readWithoutWaiting, 0, handle));
        ASSERT_FALSE(os.fstat(handle, model));
        EXPECT_FALSE(os.close(handle));
        ASSERT_FALSE(
            os.open(currentDirectory, "club/new", Access::createNew, model.permissions, handle));
        SystemError given = os.setPermissions(handle, model, Give::bits);
        EXPECT_FALSE(os.close(handle));
        if (keepsAccessLists) {
            EXPECT_FALSE(given) << os.describeError(given);
            EXPECT_EQ(accessListOf("club/new"), accessListOf("club/zyl.hi"));
        } else if (!inherited.empty()) {
            EXPECT_SYSTEM_ERROR(given, failure::generalFailure, ENOTSUP);
        } else {
            EXPECT_FALSE(given) << os.describeError(given);
            EXPECT_EQ(accessListOf("club/new"), "user::rw-\ngroup::r--\nother::---\n\n");
        }
    }
    // Made without a model, a file gets what any new file there gets.
    mode_t before = ::umask(022);
    Handle first = noHandle;
    ASSERT_FALSE(os.open(currentDirectory, "club/first", Access::createNew, 0666, first));
    int plain = ::open("club/plain", O_WRONLY | O_CREAT | O_EXCL, 0666);
    ::umask(before);
    EXPECT_FALSE(os.close(first));
    ::close(plain);
    EXPECT_EQ(accessListOf("club/first"), accessListOf("club/plain"));
}

// Only the facts of an open regular file know its ACL: none on a file
// system without ACLs, and one too long for the room is not given.
TEST_F(PosixPlatformTest, TheAccessListIsLearntOfAnOpenRegularFile)
{
    if (!accessListsWork())
        GTEST_SKIP() << "setfacl cannot set an ACL on this file system";
    std::string many = "u:65534:r--";
    for (int user = 60001; user <= 60030; ++user)
        many += ",u:" + std::to_string(user) + ":r--";
    putFile("long", "");
    ASSERT_TRUE(setfacl("-m " + many + " long"));
    putFile("plain", "");
    struct Row {
        const char* what;
        const char* path;
        std::uint16_t size;
    };
    const std::uint16_t unknown = FileFacts::accessListUnknown;
    // Its owner, nobody, its group, the mask and others, 8 bytes each.
    const Row rows[] = {
        {"an ACL", "probe", keepsAccessLists ? std::uint16_t{4 + 5 * 8} : unknown},
        {"none", "plain", keepsAccessLists ? std::uint16_t{0} : unknown},
        {"a file system without ACLs", "/proc/self/status",
         keepsAccessLists ? std::uint16_t{0} : unknown},
        {"one too long", "long", keepsAccessLists ? FileFacts::accessListTooLong : unknown},
        {"a directory", ".", unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Handle handle = noHandle;
        FileFacts facts;
        ASSERT_FALSE(os.open(currentDirectory, row.path, Access::readWithoutWaiting, 0, handle));
        ASSERT_FALSE(os.fstat(handle, facts));
        EXPECT_EQ(facts.accessListSize, row.size);
        if (row.size == FileFacts::accessListTooLong)
            EXPECT_SYSTEM_ERROR(os.setPermissions(handle, facts, Give::bits), failure::generalFailure,
                                E2BIG);
        EXPECT_FALSE(os.close(handle));
        ASSERT_FALSE(os.lstat(currentDirectory, row.path, facts));
        EXPECT_EQ(facts.accessListSize, unknown);
    }
    if (!keepsAccessLists || ::geteuid() != 0)
        return;
    // Only its owner may give a file an ACL: a failed set fails the call.
    Handle handle = noHandle;
    FileFacts model;
    ASSERT_FALSE(os.open(currentDirectory, "probe", Access::readWithoutWaiting, 0, handle));
    ASSERT_FALSE(os.fstat(handle, model));
    EXPECT_FALSE(os.close(handle));
    ASSERT_FALSE(os.open(sub, "new", Access::createNew, model.permissions, handle));
    asOtherUser([&] {
        EXPECT_SYSTEM_ERROR(os.setPermissions(handle, model, Give::bits), failure::accessDenied, EPERM);
    });
    EXPECT_FALSE(os.close(handle));
    EXPECT_EQ(accessListOf("sub/new"), "user::rw-\ngroup::r--\nother::r--\n\n");
}

// SIGXFSZ is ignored, so a write past the limit fails with its error.
TEST_F(PosixPlatformTest, AWritePastTheFileSizeLimitIsADiskFull)
{
    int status = inChild([&] {
        Handle handle = noHandle;
        ASSERT_FALSE(os.open(sub, "zyl.hi.1.tmp", Access::createNew, 0666, handle));
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        std::string block(8192, 'x');
        std::size_t put = 0;
        ASSERT_FALSE(os.write(handle, bytesOf(block), put));
        EXPECT_EQ(put, 4096u);
        EXPECT_SYSTEM_ERROR(os.write(handle, bytesOf(block), put), failure::diskFull, EFBIG);
        EXPECT_EQ(put, 0u);
    });
    EXPECT_EXITED_WITH(status, 0);
}

} // namespace
} // namespace zyl::testing
