// SPDX-License-Identifier: MIT
// The POSIX platform's directory calls on the real system: opening a
// directory, renaming, removing and listing relative to a directory handle
// other than the current one, and the codes for what the system refuses.
#include "posix_platform_fixture.h"

namespace zyl::testing {
namespace {

// Runs the platform's directory calls against real files and checks both the outcome and what is
// left on disk. Plain system calls and putFile set the scene through paths such as "sub/zyl.hi",
// while the calls under test reach the same files through the handle sub and a bare name, so a
// call that ignored its handle would miss them. A returned error counts as true, hence the
// EXPECT_FALSE around calls that must succeed. Names gathers a listing into a set for comparison
// with the expected names.
class Names final : public DirectoryVisitor {
public:
    // The view is copied into a string, so the set stays valid after the call. Order is lost, and
    // a name given twice counts once.
    void visit(std::string_view name) override { seen.emplace(name); }
    std::set<std::string> seen;
};

TEST_F(PosixPlatformTest, OpensADirectoryRelativeToAnotherFollowingLinks)
{
    ASSERT_EQ(::mkdir("sub/club", 0755), 0);
    putFile("sub/club/zyl.hi", "");
    ASSERT_EQ(::symlink("sub/club", "linked"), 0);
    Handle club = noHandle;
    ASSERT_FALSE(os.openDirectory(sub, "club", club));
    Handle throughLink = noHandle;
    ASSERT_FALSE(os.openDirectory(currentDirectory, "linked", throughLink));
    FileFacts one;
    FileFacts other;
    ASSERT_FALSE(os.fstat(club, one));
    ASSERT_FALSE(os.fstat(throughLink, other));
    EXPECT_EQ(one.kind, FileKind::directory);
    // The handles came by different routes, one by name in sub and one through the link, so equal
    // identity shows that the link was followed.
    EXPECT_TRUE(one.sameFile(other));
    ASSERT_FALSE(os.lstat(club, "zyl.hi", one));
    EXPECT_EQ(one.kind, FileKind::regular);
    Handle again = noHandle;
    ASSERT_FALSE(os.openDirectory(club, ".", again));
    EXPECT_FALSE(os.sync(again));
    EXPECT_FALSE(os.sync(currentDirectory));
    for (Handle handle : {again, throughLink, club})
        EXPECT_FALSE(os.close(handle));

    putFile("sub/plain", "");
    ASSERT_EQ(::symlink("loop", "sub/loop"), 0);
    struct Case {
        const char* path;
        std::uint16_t code;
        int number;
    };
    // ENOTDIR and ELOOP share the code pathNotFound, so only the native number tells a plain file
    // from a link that leads to itself.
    for (const Case& c : {
             Case{"missing", failure::fileNotFound, ENOENT},
             Case{"plain", failure::pathNotFound, ENOTDIR},
             Case{"loop", failure::pathNotFound, ELOOP},
         }) {
        SCOPED_TRACE(c.path);
        Handle none = noHandle;
        EXPECT_SYSTEM_ERROR(os.openDirectory(sub, c.path, none), c.code, c.number);
        EXPECT_EQ(none, noHandle);
    }
    ASSERT_EQ(::mkdir("sub/private", 0700), 0);
    // Mode 0700 shuts out other users but not the owner, so without root the owner's bits are
    // taken away as well.
    if (::geteuid() != 0)
        ::chmod("sub/private", 0);
    asOtherUser([&] {
        Handle denied = noHandle;
        EXPECT_SYSTEM_ERROR(os.openDirectory(sub, "private", denied), failure::accessDenied,
                            EACCES);
    });
}

// A directory that may be entered and written but not read takes the calls
// on names; listing and syncing it, or opening it again as ".", are denied.
TEST_F(PosixPlatformTest, ADirectoryThatMayNotBeReadStillTakesTheCallsOnNames)
{
    ASSERT_EQ(::mkdir("sub/dropbox", 0333), 0);
    // mkdir's mode is cut by the umask, 0333 becoming 0311 under 022, which would deny others the
    // write; chmod sets it exactly.
    ASSERT_EQ(::chmod("sub/dropbox", 0333), 0);
    putFile("sub/dropbox/zyl.hi", "old", 0666);
    asOtherUser([&] {
        Handle box = noHandle;
#ifdef O_PATH
        ASSERT_FALSE(os.openDirectory(sub, "dropbox", box));
        Handle handle = noHandle;
        ASSERT_FALSE(os.open(box, "zyl.hi.1.tmp", Access::createNew, 0666, handle));
        EXPECT_FALSE(os.close(handle));
        // Replacing a name needs write and search permission on the directory, not read
        // permission.
        EXPECT_FALSE(os.rename(box, "zyl.hi.1.tmp", "zyl.hi", ExistingName::replaced));
        FileFacts facts;
        EXPECT_FALSE(os.lstat(box, ".", facts));
        Names names;
        EXPECT_SYSTEM_ERROR(os.list(box, names), failure::accessDenied, EACCES);
        EXPECT_SYSTEM_ERROR(os.sync(box), failure::accessDenied, EACCES);
        Handle again = noHandle;
        EXPECT_SYSTEM_ERROR(os.openDirectory(box, ".", again), failure::accessDenied, EACCES);
        EXPECT_FALSE(os.remove(box, "zyl.hi"));
        EXPECT_FALSE(os.close(box));
#else
        // Without O_PATH the open itself asks for read permission, which 0333 withholds.
        EXPECT_SYSTEM_ERROR(os.openDirectory(sub, "dropbox", box), failure::accessDenied, EACCES);
#endif
    });
}

TEST_F(PosixPlatformTest, RenamesAndRemovesInTheDirectoryOfTheHandle)
{
    putFile("sub/zyl.hi.1.tmp", "new");
    putFile("sub/zyl.hi", "old");
    // The same name stands in the current directory with other contents, so a rename done in the
    // wrong place shows.
    putFile("zyl.hi.1.tmp", "here");
    ASSERT_FALSE(os.rename(sub, "zyl.hi.1.tmp", "zyl.hi", ExistingName::replaced));
    EXPECT_EQ(contentsOf("sub/zyl.hi"), "new");
    EXPECT_FALSE(exists("sub/zyl.hi.1.tmp"));
    EXPECT_EQ(contentsOf("zyl.hi.1.tmp"), "here");
    // A link is removed itself, not what it leads to.
    ASSERT_EQ(::symlink("zyl.hi", "sub/link"), 0);
    ASSERT_FALSE(os.remove(sub, "link"));
    EXPECT_FALSE(exists("sub/link"));
    EXPECT_TRUE(exists("sub/zyl.hi"));

    // A rename that keeps what is there: refused where a name is taken,
    // both files as they were; done where it is not.
    putFile("sub/zyl.hi.lock.1.tmp", "mine");
    putFile("sub/zyl.hi.lock", "theirs");
    EXPECT_SYSTEM_ERROR_AS(os.rename(sub, "zyl.hi.lock.1.tmp", "zyl.hi.lock", ExistingName::kept),
                           nameTaken, failure::generalFailure, EEXIST);
    EXPECT_EQ(contentsOf("sub/zyl.hi.lock.1.tmp"), "mine");
    EXPECT_EQ(contentsOf("sub/zyl.hi.lock"), "theirs");
    ASSERT_FALSE(os.remove(sub, "zyl.hi.lock"));
    ASSERT_FALSE(os.rename(sub, "zyl.hi.lock.1.tmp", "zyl.hi.lock", ExistingName::kept));
    EXPECT_EQ(contentsOf("sub/zyl.hi.lock"), "mine");
    EXPECT_FALSE(exists("sub/zyl.hi.lock.1.tmp"));
    EXPECT_SYSTEM_ERROR(os.rename(sub, "missing", "zyl.hi.none", ExistingName::kept),
                        failure::fileNotFound, ENOENT);

    ASSERT_EQ(::mkdir("sub/folder", 0755), 0);
    putFile("sub/folder/inside", "x");
    EXPECT_SYSTEM_ERROR(os.rename(sub, "missing", "zyl.hi", ExistingName::replaced),
                        failure::fileNotFound, ENOENT);
    EXPECT_SYSTEM_ERROR(os.rename(sub, "zyl.hi", "folder", ExistingName::replaced),
                        failure::accessDenied, EISDIR);
    EXPECT_SYSTEM_ERROR(os.remove(sub, "missing"), failure::fileNotFound, ENOENT);
    // Systems differ in the number for unlinking a directory, EISDIR or EPERM, so code and number
    // are checked apart; both must map to accessDenied.
    SystemError folder = os.remove(sub, "folder");
    EXPECT_EQ(folder.code(), failure::accessDenied);
    EXPECT_TRUE(folder.native() == EISDIR || folder.native() == EPERM) << folder.native();
    asOtherUser([&] {
        EXPECT_SYSTEM_ERROR(os.remove(sub, "zyl.hi"), failure::accessDenied, EACCES);
        EXPECT_SYSTEM_ERROR(os.rename(sub, "zyl.hi", "other", ExistingName::replaced),
                            failure::accessDenied, EACCES);
    });
    // This succeeds only if the refused renames and removals above left the file in place.
    ASSERT_FALSE(os.remove(sub, "zyl.hi"));
    EXPECT_FALSE(exists("sub/zyl.hi"));
    ASSERT_FALSE(os.remove(currentDirectory, "zyl.hi.1.tmp"));
    EXPECT_FALSE(exists("zyl.hi.1.tmp"));
}

// Each listing of a handle starts again from its first entry.
TEST_F(PosixPlatformTest, ListsEveryEntryOfTheDirectoryEachTime)
{
    std::set<std::string> made{".", ".."};
    // With the two dot names, each listing must give 302 names.
    for (int i = 0; i < 300; ++i) {
        std::string name = "zyl.hi." + std::to_string(i) + ".tmp";
        putFile(("sub/" + name).c_str(), "");
        made.insert(name);
    }
    for (int time = 1; time <= 2; ++time) {
        // A fresh collector for each pass: names kept from the first would hide a second listing
        // that came back short.
        Names names;
        ASSERT_FALSE(os.list(sub, names)) << "listing " << time;
        EXPECT_EQ(names.seen, made) << "listing " << time;
    }
    Names here;
    ASSERT_FALSE(os.list(currentDirectory, here));
    // Only "sub" itself appears, as a listing does not descend into it.
    EXPECT_EQ(here.seen, (std::set<std::string>{".", "..", "sub"}));

    FileFacts facts;
    EXPECT_SYSTEM_ERROR(os.list(999, here), failure::generalFailure, EBADF);
    ASSERT_EQ(::mkdir("closed", 0311), 0);
    ASSERT_EQ(::chmod("closed", 0311), 0);
    asOtherUser([&] {
        // Mode 0311 lets others enter but not read, so currentDirectory becomes a directory that
        // refuses listing yet still answers lstat of ".".
        ASSERT_EQ(::chdir("closed"), 0);
        Names none;
        EXPECT_SYSTEM_ERROR(os.list(currentDirectory, none), failure::accessDenied, EACCES);
        ASSERT_FALSE(os.lstat(currentDirectory, ".", facts));
    });
}

} // namespace
} // namespace zyl::testing
