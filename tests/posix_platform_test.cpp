// SPDX-License-Identifier: MIT
// The POSIX platform on the real system, in a scratch directory: each
// call's main path and the program's codes for what the system refuses, so
// that a wrong mapping of an error number fails here. Built only for POSIX
// systems; the only test that may include the system's headers.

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
namespace {

// Each test runs real system calls in a fresh temporary directory that the fixture makes current,
// so plain relative names suffice, and compares what the platform object answers with what raw
// POSIX calls set up or show. Platform calls return a SystemError that tests as false on success;
// EXPECT_SYSTEM_ERROR checks both the program's code and the system's error number. Whatever would
// end or lastingly change the test process, such as a signal, a resource limit or giving up root,
// runs in a forked child whose exit status brings back the verdict. Denials go through
// asOtherUser, and lock conflicts through LockHolder, a second process.
constexpr uid_t nobody = 65534;

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    // The span only views the text's memory, so the text must outlive its use.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A failed ASSERT leaves this helper only; the calling test is marked failed but goes on.
void putFile(const char* name, std::string_view text, mode_t mode = 0644)
{
    // The umask cuts the mode given here, and an existing file keeps its old one, so the chmod at
    // the end sets it exactly: 0664 under a umask of 022 would otherwise be 0644.
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << name;
    // A short write counts as a failure too; empty text writes 0 bytes and passes.
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ::chmod(name, mode);
}

// A file that cannot be opened gives "(none)", which keeps it apart from an empty one, which gives
// "".
std::string contentsOf(const char* name)
{
    std::string text;
    int fd = ::open(name, O_RDONLY);
    if (fd < 0)
        return "(none)";
    char buffer[256];
    // Both the end of the file (0) and an error (-1) end the loop, so after an error the text read
    // so far is returned.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

bool exists(const char* name)
{
    struct stat info {};
    // lstat looks at the name itself, so a link counts as existing even when its target does not.
    return ::lstat(name, &info) == 0;
}

// The call is evaluated once, into a local, so calls with effects may be passed. The argument must
// not be a variable called said: inside the block that name would mean the new local, not the
// caller's.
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
    // The child works on a copy of memory: what the check stores in captured variables is lost to
    // the parent, while files it makes or removes stay so. A failure recorded before the fork is
    // copied as well and makes the child answer 1. It must leave by _exit, or it would go on
    // through the rest of the test and through TearDown, which deletes the directory the parent
    // still uses.
    pid_t child = ::fork();
    if (child == 0) {
        check();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // This is the raw wait status, to be read with WIFEXITED and WEXITSTATUS; a child killed by a
    // signal shows in it as well.
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

class PosixPlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so it needs a writable string, which afterwards
        // holds the real name. It makes the directory with mode 0700, hence the chmod that
        // follows.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zyl_posix.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        // Nobody, for the denials, must be able to enter it.
        ::chmod(directory_.c_str(), 0755);
        // On success getcwd returns the buffer it was given. The path is absolute, so TearDown
        // finds its way back from wherever a test has gone.
        ASSERT_EQ(::getcwd(previous_, sizeof previous_), previous_);
        ASSERT_EQ(::chdir(directory_.c_str()), 0);
    }
    void TearDown() override
    {
        // The working directory is left before it is deleted. If that fails, the ASSERT returns
        // and nothing is removed.
        ASSERT_EQ(::chdir(previous_), 0);
        std::error_code ignored;
        // Tests leave files and directories without read or write bits. The top directory is
        // opened up first so that it can be listed; in the loop each entry gets its owner's bits
        // before the iterator steps down into it, which a directory of mode 0311 needs.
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
        // Here the check runs in this process, for root in a child. A check must therefore suit
        // both: it cannot rely on handing values back through its captures, and what it changes in
        // the process may last. Mode 0555 still lets names be looked up but not made, renamed or
        // removed.
        if (::geteuid() != 0) {
            ::chmod(directory_.c_str(), 0555);
            check();
            ::chmod(directory_.c_str(), 0755);
            return;
        }
        // Must differ from 0 and 1, which inChild uses for a passed and a failed check.
        constexpr int cannotBecomeNobody = 3;
        int status = inChild([&] {
            // The order matters: groups can be changed only while still root, so the user goes
            // last. As root, setuid also replaces the saved user, so there is no way back, and
            // only a child may do this.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(cannotBecomeNobody);
            check();
        });
        // The skip returns from this helper and marks the test skipped; the test's later
        // statements still run.
        if (WIFEXITED(status) && WEXITSTATUS(status) == cannotBecomeNobody)
            GTEST_SKIP() << "this system does not let root become nobody";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    Platform& os = systemPlatform();

private:
    std::string directory_;
    char previous_[4096] = {};
};

TEST_F(PosixPlatformTest, OpensAndReadsARegularFileToItsEnd)
{
    putFile("zyl.hi", "ANNA\r\n3\r\n");
    Handle handle = -1;
    ASSERT_FALSE(os.openForReading("zyl.hi", handle));
    std::uint8_t buffer[64];
    std::size_t got = 0;
    // The 9 bytes fit the buffer of 64, so one read brings them all.
    ASSERT_FALSE(os.read(handle, buffer, got));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "ANNA\r\n3\r\n");
    // The end of the file is a successful read of 0 bytes, not an error.
    ASSERT_FALSE(os.read(handle, buffer, got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(os.close(handle));
    // Nothing was opened since the first close, so the number is still free and the system answers
    // EBADF.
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
    // The file grows through a second descriptor, which the platform knows nothing of: 9 bytes
    // plus 6 are the 15 expected below.
    int writer = ::open("zyl.hi", O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "BERT\r\n", 6), 6);
    ::close(writer);
    std::uint8_t buffer[64];
    std::size_t got = 0;
    // The read has to come before the second look, since a look right after opening may still
    // answer with the old size of 9.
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
    // POSIX hands out the lowest free descriptor, so the new file gets the number just closed. The
    // case depends on that: a status left over from "other" would report 6 bytes instead of 0.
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
    // A link to itself can never be resolved, which gives ELOOP for any user, root included.
    ASSERT_EQ(::symlink("loop", "loop"), 0);
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    struct Case {
        const char* name;
        std::uint16_t code;
        int number;
    };
    // Both ways of opening must refuse these names alike; they differ only for pipes. A dangling
    // link answers like a missing file, while a regular file used as a directory is a bad path.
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
        // No process has the fifo open for writing, so an opening that blocked would hang the test
        // here.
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
    // The field for a socket's path is short, so the name is relative to the scratch directory; a
    // full temporary path might not fit. Binding is what makes the socket appear as a file.
    std::strcpy(address.sun_path, "socket");
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Handle handle = -1;
    // Even the call that accepts pipes refuses a socket.
    EXPECT_TRUE(
        os.openForReadingOrPipe("socket", handle).is(SystemError::Condition::notRegularFile));
    ::close(sock);
}

TEST_F(PosixPlatformTest, APipeIsReadWhenItMayBeOne)
{
    ASSERT_EQ(::mkfifo("WIRKLICH.DA", 0644), 0);
    // Starts as a failure, so that a wait that brings nothing does not pass; 0 means the writer
    // exited with 0.
    int status = -1;
    // Opening one end of a fifo normally waits for the other, so writer and reader must be two
    // processes.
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
    // A pipe may deliver its bytes in pieces, so they are gathered until a read brings 0, which
    // happens once the writer has exited and its end is closed.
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
    // Owned by root, mode 0600 already shuts out nobody. An ordinary user owns the file, so only
    // mode 0 denies it to that user.
    putFile("zyl.hi", "ANNA\r\n3\r\n", 0600);
    if (::geteuid() != 0)
        ::chmod("zyl.hi", 0);
    asOtherUser([&] {
        Handle handle = -1;
        EXPECT_SYSTEM_ERROR(os.openForReading("zyl.hi", handle), systemFailure::accessDenied,
                            EACCES);
        FileFacts facts;
        // Looking at the file succeeds although it cannot be opened: the refusal to write is one
        // of the facts, not the call's own error.
        ASSERT_FALSE(os.inspect("zyl.hi", facts));
        EXPECT_SYSTEM_ERROR(facts.writeError, systemFailure::accessDenied, EACCES);
    });
}

TEST_F(PosixPlatformTest, ALinkOfAnotherUserInASharedStickyDirectoryIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can have another user make the link";
    ASSERT_EQ(::mkdir("shared", 01777), 0);
    // The umask cuts mkdir's mode, so chmod restores the write bits for all that the case needs,
    // along with the sticky bit.
    ASSERT_EQ(::chmod("shared", 01777), 0);
    putFile("shared/target", "x");
    // The link is made in the child and so belongs to nobody, while the directory and the target
    // are root's.
    asOtherUser([] { ASSERT_EQ(::symlink("target", "shared/zyl.hi"), 0); });
    Handle handle = -1;
    SystemError said = os.openForReading("shared/zyl.hi", handle);
    EXPECT_TRUE(said.is(SystemError::Condition::linkNotFollowed));
    EXPECT_EQ(said.code(), systemFailure::accessDenied);
    // Root's own link there is followed.
    ASSERT_EQ(::symlink("target", "shared/own"), 0);
    // Same directory and same target as before: only the link's owner differs, so that is what
    // decides.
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

    // This umask would cut 0664 to 0600, so finding 0664 on the new file shows that its bits were
    // set regardless of it.
    mode_t before = ::umask(0077);
    Handle handle = -1;
    // Changed from the file's own 0640, so that the bits can only have come from the facts passed
    // in.
    facts.permissions = 0664;
    // The result is kept and checked only after the umask is restored, because a failed ASSERT
    // would leave the test with the strict one still in force.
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
    // The first file is closed but still there, and exclusive creation must refuse its name rather
    // than empty it. A null model is allowed.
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
    // A number far above those the tests get for their own files, so it names no open file.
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
    // This call takes a name instead of a handle, so it reports the missing file, not a bad
    // handle.
    EXPECT_SYSTEM_ERROR(os.inspect("missing", facts), systemFailure::fileNotFound, ENOENT);
}

// SIGXFSZ is ignored, so a write past the limit fails with its error.
TEST_F(PosixPlatformTest, AWritePastTheFileSizeLimitIsADiskFull)
{
    // The limit holds for the whole process, and an unprivileged one cannot raise its hard limit
    // again, so a child takes it on.
    int status = inChild([&] {
        Handle handle = -1;
        ASSERT_FALSE(os.createExclusive("zyl.hi.1.tmp", nullptr, handle));
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        std::string block(8192, 'x');
        std::size_t put = 0;
        // Of 8192 bytes only the 4096 below the limit fit: the first write succeeds short, with
        // put telling how much went out. The second starts at the limit, can place nothing, and
        // fails with put at 0.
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
    // Renaming onto an existing name replaces that file.
    ASSERT_FALSE(os.rename("zyl.hi.1.tmp", "zyl.hi"));
    EXPECT_EQ(contentsOf("zyl.hi"), "new");
    EXPECT_FALSE(exists("zyl.hi.1.tmp"));
    Handle directory = -1;
    // The name passed is that of a file, not of a directory.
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
    // Systems differ in the number they give for unlinking a directory, so either is accepted;
    // both must map to the same code.
    EXPECT_TRUE(folder.native() == EISDIR || folder.native() == EPERM) << folder.native();
    asOtherUser([&] {
        // Removing or renaming needs write permission on the directory, not on the file, so the
        // directory's bits cause both denials.
        EXPECT_SYSTEM_ERROR(os.remove("zyl.hi"), systemFailure::accessDenied, EACCES);
        EXPECT_SYSTEM_ERROR(os.rename("zyl.hi", "other"), systemFailure::accessDenied, EACCES);
    });
    // Also shows that the refused calls above left the file in place.
    ASSERT_FALSE(os.remove("zyl.hi"));
    EXPECT_FALSE(exists("zyl.hi"));
}

class Names final : public DirectoryVisitor {
public:
    // Copies the name into the set, so the view need not stay valid after the call.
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
    // Only the names made here are looked up, in whatever order they were visited; further entries
    // would not fail the test.
    for (const std::string& name : made)
        EXPECT_EQ(names.seen.count(name), 1u) << name;

    // With 0311 the owner may enter and write, and others may enter, but no one except root may
    // list it. So the chdir below works and the listing is what gets denied.
    ASSERT_EQ(::mkdir("closed", 0311), 0);
    ASSERT_EQ(::chmod("closed", 0311), 0);
    asOtherUser([&] {
        // When not root this moves the test process itself; TearDown returns by absolute path.
        ASSERT_EQ(::chdir("closed"), 0);
        Names none;
        EXPECT_SYSTEM_ERROR(os.listDirectory(none), systemFailure::accessDenied, EACCES);
    });
}

// Record locks belong to a process: another one holds the lock here.
class LockHolder {
public:
    // Returns only after the child has reported, so from then on the lock is held or an
    // expectation has failed. The ready pipe carries that report; the release pipe carries no
    // data, its closing is the message.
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
            // Zeroed start and length mean the whole file, however long it grows.
            struct flock exclusive {};
            exclusive.l_type = F_WRLCK;
            // F_SETLK does not wait: a lock already held elsewhere is reported as "n".
            bool locked = fd >= 0 && ::fcntl(fd, F_SETLK, &exclusive) == 0;
            (void)!::write(ready[1], locked ? "y" : "n", 1);
            // Blocks until every copy of the write end is closed. That is why the child closed its
            // own copy above; otherwise it would wait for itself for ever. Exiting then drops the
            // lock.
            char c;
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        releaseEnd_ = release[1];
        // Starts as a refusal, so a child that dies before reporting fails both expectations.
        // Having closed its own write end, the parent then sees the end of the pipe instead of
        // hanging.
        char answer = 'n';
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        ::close(ready[0]);
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Waits for the child to be gone, so the lock is free on return. Setting child_ to -1 makes a
    // repeated call, such as the destructor's, do nothing.
    void letGo()
    {
        if (child_ <= 0)
            return;
        // After letGoAfter there is no end left to close, and the wait below lasts until the
        // keeper's copy goes.
        if (releaseEnd_ >= 0)
            ::close(releaseEnd_);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

    // The holder lets go once the last copy of the pipe's end closes: a
    // child keeps one for the time given.
    void letGoAfter(unsigned milliseconds)
    {
        // The fork must come before the close below: the keeper's inherited copy is what keeps the
        // holder waiting, and without it the lock would be dropped at once.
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
        // The holder goes first; then the keeper is reaped, so that neither child is left behind.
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
    // As for a new data file, the umask would leave 0600, so 0664 must come from the model.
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
    // With a wait of 0 the lock is tried without waiting and the conflict reported straight away.
    EXPECT_TRUE(
        os.waitForLock("zyl.hi.lock", nullptr, 0, handle).is(SystemError::Condition::lockHeld));
    std::uint64_t start = os.monotonicMilliseconds();
    EXPECT_TRUE(
        os.waitForLock("zyl.hi.lock", nullptr, 200, handle).is(SystemError::Condition::lockHeld));
    // Giving up must use up the whole time allowed, not fail early.
    EXPECT_GE(os.monotonicMilliseconds() - start, 200u);

    // A waiter goes on once the holder lets go during its wait.
    holder.letGoAfter(100);
    // The holder lets go after about 100 ms, far inside the limit of 30 seconds, so success means
    // the waiter noticed it.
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
        // The same answer carries the condition for the caller and the code with the system's
        // number; both are checked.
        EXPECT_SYSTEM_ERROR(refused, systemFailure::accessDenied, EACCES);
    });
    Handle handle = -1;
    // Needs no other user: a directory cannot be opened for writing by anyone, root included.
    EXPECT_SYSTEM_ERROR(os.waitForLock("folder.lock", nullptr, 0, handle),
                        systemFailure::accessDenied, EISDIR);
}

TEST_F(PosixPlatformTest, AnInterruptRemovesTheListedFilesNewestFirstAndSaysSo)
{
    putFile("zyl.hi.lock", "");
    putFile("zyl.hi.1.tmp", "");
    putFile("kept", "");
    putFile("said", "");
    // The signal ends its process, so a child takes it, and its exit status shows how far it came.
    int status = inChild([&] {
        int said = ::open("said", O_WRONLY);
        ::dup2(said, STDERR_FILENO);
        EXPECT_FALSE(os.removeOnInterrupt("zyl.hi.lock"));
        EXPECT_FALSE(os.removeOnInterrupt("zyl.hi.1.tmp"));
        EXPECT_FALSE(os.removeOnInterrupt("kept"));
        // Listed and then taken off again, this file must survive the interrupt.
        os.forgetOnInterrupt("kept");
        os.noticeOnInterrupt("zyl_hi: zyl.hi: interrupted\n");
        // Held, the signal waits for the release.
        os.holdInterrupts();
        ::raise(SIGTERM);
        // Status 2 means the files went while the signal was still held; 3, below, that releasing
        // it did not end the process.
        if (!exists("zyl.hi.1.tmp"))
            ::_exit(2);
        // The waiting signal takes effect here, and the process is expected to end before the next
        // statement.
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
    // Keeps the real standard error, which is put back before anything is checked.
    int saved = ::dup(STDERR_FILENO);
    int file = ::open("stream", O_WRONLY);
    ::dup2(file, STDERR_FILENO);
    std::size_t put = 0;
    SystemError written = os.writeStream(Stream::error, bytesOf("message\n"), put);
    bool terminal = os.isTerminal(Stream::error);
    // Writing to a descriptor opened only for reading fails with EBADF, which gives a stream that
    // refuses.
    int readOnly = ::open("stream", O_RDONLY);
    ::dup2(readOnly, STDERR_FILENO);
    SystemError refused = os.writeStream(Stream::error, bytesOf("lost"), put);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    ::close(readOnly);
    EXPECT_FALSE(written);
    EXPECT_FALSE(terminal);
    // Exactly the first message: the refused "lost" has left no trace.
    EXPECT_EQ(contentsOf("stream"), "message\n");
    EXPECT_SYSTEM_ERROR(refused, systemFailure::generalFailure, EBADF);

    // Starts true, so the false expected below must have been set by the call.
    bool cleared = true;
    EXPECT_FALSE(os.clearTerminal(Stream::output, cleared));
    EXPECT_FALSE(cleared);
    EXPECT_EQ(os.lineEnd(), "\n");
    EXPECT_FALSE(os.slashStartsOption());
    EXPECT_EQ(os.processId(), static_cast<unsigned long>(::getpid()));
    EXPECT_EQ(os.describeError(SystemError(systemFailure::fileNotFound, ENOENT)),
              std::string_view(std::strerror(ENOENT)));
    // Only a lower bound is checked, since a sleep may run longer on a busy system.
    std::uint64_t start = os.monotonicMilliseconds();
    os.sleepMilliseconds(20);
    EXPECT_GE(os.monotonicMilliseconds() - start, 20u);
}

} // namespace
} // namespace zyl::testing
