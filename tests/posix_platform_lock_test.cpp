// SPDX-License-Identifier: MIT
// The POSIX platform's run lock, interrupts, streams and clock on the real
// system, with the codes for what the system refuses.
#include "posix_platform_fixture.h"

#include "platform/system_platform.h"
#include "shared_directory/interrupt_registry.h"

#include <chrono>
#include <cstring>
#include <sys/time.h>

namespace zyl::testing {
namespace {

TEST_F(PosixPlatformTest, MakesTheLockFileAsTheUmaskLeavesItAndTakesItsLock)
{
    mode_t before = ::umask(027);
    Handle handle = noHandle;
    SystemError taken = os.lock(sub, "zyl.hi.lock", LockFile::madeNew, 0666, 0, handle);
    ::umask(before);
    ASSERT_FALSE(taken);
    EXPECT_EQ(modeOf("sub/zyl.hi.lock"), 0640u);
    EXPECT_FALSE(exists("zyl.hi.lock"));
    EXPECT_TRUE(heldForOthers("sub/zyl.hi.lock"));
    EXPECT_FALSE(os.close(handle));
    EXPECT_FALSE(heldForOthers("sub/zyl.hi.lock"));
    // Let go, the file is there to be locked again, and not to be made.
    EXPECT_SYSTEM_ERROR_AS(os.lock(sub, "zyl.hi.lock", LockFile::madeNew, 0666, 0, handle),
                           nameTaken, failure::generalFailure, EEXIST);
    ASSERT_FALSE(os.lock(sub, "zyl.hi.lock", LockFile::existing, 0666, 0, handle));
    EXPECT_FALSE(os.close(handle));
    // One that is not there is not made.
    EXPECT_SYSTEM_ERROR(os.lock(sub, "other.lock", LockFile::existing, 0666, 0, handle),
                        failure::fileNotFound, ENOENT);
    EXPECT_FALSE(exists("sub/other.lock"));
}

TEST_F(PosixPlatformTest, ALockAnotherProcessHoldsIsTakenTheMomentItLetsGo)
{
    LockHolder holder("sub/zyl.hi.lock");
    Handle handle = noHandle;
    EXPECT_SYSTEM_ERROR_AS(os.lock(sub, "zyl.hi.lock", LockFile::existing, 0666, 0, handle),
                           lockHeld, failure::generalFailure, EAGAIN);
    EXPECT_EQ(handle, noHandle);
    std::uint64_t start = os.monotonicMilliseconds();
    EXPECT_TRUE(os.lock(sub, "zyl.hi.lock", LockFile::existing, 0666, 200, handle)
                    .is(SystemError::Condition::lockHeld));
    EXPECT_GE(os.monotonicMilliseconds() - start, 200u);

    // Woken by the holder's letting go, the wait does not run out its time.
    constexpr unsigned longWait = 60000;
    holder.letGoAfter(100);
    start = os.monotonicMilliseconds();
    ASSERT_FALSE(os.lock(sub, "zyl.hi.lock", LockFile::existing, 0666, longWait, handle));
    EXPECT_LT(os.monotonicMilliseconds() - start, longWait / 2);
    EXPECT_TRUE(heldForOthers("sub/zyl.hi.lock"));
    EXPECT_FALSE(os.close(handle));
}

// Another process's signal while the run waits for the lock: the run ends
// with 255 within a second of it, what it listed removed, the holder's lock
// file left alone. SIGALRM too, which times the wait.
TEST_F(PosixPlatformTest, ASignalWhileWaitingForTheLockEndsTheRun)
{
    for (int signal : {SIGALRM, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        LockHolder holder("sub/zyl.hi.lock");
        putFile("zyl.hi.1.tmp", "");
        pid_t child = ::fork();
        if (child == 0) {
            interruptRegistry::start(os);
            interruptRegistry::listForRemoval(Listed::newFile, currentDirectory, "zyl.hi.1.tmp");
            Handle handle = noHandle;
            (void)os.lock(sub, "zyl.hi.lock", LockFile::existing, 0666, 10000, handle);
            ::_exit(3);
        }
        ::usleep(300000);
        auto sent = std::chrono::steady_clock::now();
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - sent)
                        .count();
        EXPECT_EXITED_WITH(status, failure::interrupted);
        EXPECT_LT(took, 1000) << "milliseconds from the signal to the end";
        EXPECT_FALSE(exists("zyl.hi.1.tmp"));
        EXPECT_TRUE(exists("sub/zyl.hi.lock"));
    }
}

int alarmsSeen = 0;
extern "C" void countAlarm(int)
{
    ++alarmsSeen;
}

// A SIGALRM that another process sends during the wait goes where it went
// before the wait: an ignored one is ignored, a handler of the process's
// own gets it. The wait still runs its time, and the handler and the timer
// that were there before are put back.
TEST_F(PosixPlatformTest, TheLockWaitLeavesSigalrmAsItFoundIt)
{
    struct Case {
        const char* what;
        void (*handler)(int);
        int seen;
    };
    for (Case c : {Case{"ignored", SIG_IGN, 0}, Case{"a handler of its own", countAlarm, 1}}) {
        SCOPED_TRACE(c.what);
        LockHolder holder("sub/zyl.hi.lock");
        int status = inChild([&] {
            std::signal(SIGALRM, c.handler);
            itimerval before{};
            before.it_value.tv_sec = 50;
            ::setitimer(ITIMER_REAL, &before, nullptr);
            pid_t parent = ::getpid();
            pid_t sender = ::fork();
            if (sender == 0) {
                ::usleep(200000);
                ::kill(parent, SIGALRM);
                ::_exit(0);
            }
            Handle handle = noHandle;
            std::uint64_t start = os.monotonicMilliseconds();
            EXPECT_TRUE(os.lock(sub, "zyl.hi.lock", LockFile::existing, 0666, 600, handle)
                            .is(SystemError::Condition::lockHeld));
            EXPECT_GE(os.monotonicMilliseconds() - start, 600u);
            ::waitpid(sender, nullptr, 0);
            EXPECT_EQ(alarmsSeen, c.seen);
            struct sigaction now {};
            ::sigaction(SIGALRM, nullptr, &now);
            EXPECT_EQ(now.sa_handler, c.handler);
            itimerval after{};
            ::getitimer(ITIMER_REAL, &after);
            EXPECT_GT(after.it_value.tv_sec, 40) << "the timer that was there before";
            EXPECT_EQ(after.it_interval.tv_usec, 0);
        });
        EXPECT_EXITED_WITH(status, 0);
    }
}

TEST_F(PosixPlatformTest, ALockFileThatMayNotBeOpenedIsRefused)
{
    putFile("sub/zyl.hi.lock", "", ::geteuid() == 0 ? 0600 : 0);
    asOtherUser([&] {
        Handle handle = noHandle;
        EXPECT_SYSTEM_ERROR_AS(os.lock(sub, "zyl.hi.lock", LockFile::existing, 0666, 0, handle),
                               lockRefused, failure::accessDenied, EACCES);
    });
    // Neither a directory nor a link at the name is locked.
    ASSERT_EQ(::mkdir("sub/folder.lock", 0755), 0);
    ASSERT_EQ(::symlink("elsewhere", "sub/link.lock"), 0);
    Handle handle = noHandle;
    EXPECT_SYSTEM_ERROR(os.lock(sub, "folder.lock", LockFile::existing, 0666, 0, handle),
                        failure::accessDenied, EISDIR);
    EXPECT_SYSTEM_ERROR(os.lock(sub, "link.lock", LockFile::existing, 0666, 0, handle),
                        failure::pathNotFound, ELOOP);
    EXPECT_FALSE(exists("sub/elsewhere"));
    EXPECT_SYSTEM_ERROR(os.lock(sub, "missing/zyl.hi.lock", LockFile::existing, 0666, 0, handle),
                        failure::fileNotFound, ENOENT);
}

// The plan, followed: the listed files removed in their directories, newest
// first, one forgotten left; the console bytes not yet offered; the notice;
// the status. Deferred, nested, the interrupt waits for the outermost
// allowInterrupts.
TEST_F(PosixPlatformTest, AnInterruptCarriesOutThePlan)
{
    for (const char* name : {"sub/zyl.hi.lock", "zyl.hi.1.tmp", "sub/kept", "out", "err"})
        putFile(name, "");
    static ConsoleBytes console;
    int status = inChild([&] {
        ::dup2(::open("out", O_WRONLY), STDOUT_FILENO);
        ::dup2(::open("err", O_WRONLY), STDERR_FILENO);
        interruptRegistry::start(os);
        interruptRegistry::listForRemoval(Listed::newFile, sub, "kept");
        interruptRegistry::forget(Listed::newFile);
        interruptRegistry::listForRemoval(Listed::lockFile, sub, "zyl.hi.lock");
        interruptRegistry::listForRemoval(Listed::newFile, currentDirectory, "zyl.hi.1.tmp");
        console.bytes = reinterpret_cast<const std::uint8_t*>("ANNA\r\nBERT\r\n");
        console.offered = 6;
        console.collected = 10;
        interruptRegistry::handOver(&console);
        interruptRegistry::setNotice("zyl_hi: zyl.hi: interrupted\n");
        os.deferInterrupts();
        os.deferInterrupts();
        ::raise(SIGTERM);
        os.allowInterrupts();
        ::close(::open("deferred", O_WRONLY | O_CREAT, 0644));
        os.allowInterrupts();
        ::_exit(3);
    });
    EXPECT_EXITED_WITH(status, failure::interrupted);
    EXPECT_TRUE(exists("deferred"));
    EXPECT_FALSE(exists("sub/zyl.hi.lock"));
    EXPECT_FALSE(exists("zyl.hi.1.tmp"));
    EXPECT_TRUE(exists("sub/kept"));
    EXPECT_EQ(contentsOf("out"), "BERT");
    EXPECT_EQ(contentsOf("err"), "zyl_hi: zyl.hi: interrupted\n");
}

// Which signals end a run: those another process or the terminal sends,
// not a fault's; one ignored from the start stays ignored.
TEST_F(PosixPlatformTest, TheSignalsThatEndARunAreCaught)
{
    int status = inChild([] {
        std::signal(SIGHUP, SIG_IGN);
        std::signal(SIGPIPE, SIG_DFL);
        auto handlerOf = [](int sig) {
            struct sigaction now {};
            ::sigaction(sig, nullptr, &now);
            return now.sa_handler;
        };
        // A sanitizer catches the faults itself: the platform leaves them.
        const int faults[] = {SIGSEGV, SIGABRT, SIGBUS};
        void (*before[3])(int) = {};
        for (int i = 0; i < 3; ++i)
            before[i] = handlerOf(faults[i]);
        SystemPlatform fresh;
        for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN, SIGRTMAX})
            EXPECT_TRUE(handlerOf(sig) != SIG_DFL && handlerOf(sig) != SIG_IGN) << sig;
        for (int sig : {SIGHUP, SIGPIPE, SIGXFSZ})
            EXPECT_EQ(handlerOf(sig), SIG_IGN) << sig;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(handlerOf(faults[i]), before[i]) << faults[i];
    });
    EXPECT_EXITED_WITH(status, 0);
}

// Standard output closed at the start is occupied, so that no file takes
// its place, and fails every write.
TEST_F(PosixPlatformTest, AStandardStreamClosedAtTheStartStaysClosed)
{
    int status = inChild([] {
        ::close(STDOUT_FILENO);
        SystemPlatform fresh;
        EXPECT_GE(::fcntl(STDOUT_FILENO, F_GETFD), 0);
        for (Wait wait : {Wait::forRoom, Wait::never}) {
            std::size_t put = 0;
            EXPECT_SYSTEM_ERROR(fresh.writeStream(Stream::output, bytesOf("x"), put, wait),
                                failure::generalFailure, EBADF);
        }
    });
    EXPECT_EXITED_WITH(status, 0);
}

// Were a standard descriptor closed, a new file must not become standard
// output: nothing is made.
TEST_F(PosixPlatformTest, ANewFileNeverTakesAStandardDescriptor)
{
    int status = inChild([&] {
        ::close(STDIN_FILENO);
        Handle handle = noHandle;
        EXPECT_SYSTEM_ERROR(os.open(sub, "zyl.hi.1.tmp", Access::createNew, 0666, handle),
                            failure::generalFailure, EBADF);
        EXPECT_FALSE(exists("sub/zyl.hi.1.tmp"));
    });
    EXPECT_EXITED_WITH(status, 0);
}

// A full non-blocking pipe is waited for, not failed: every byte arrives.
TEST_F(PosixPlatformTest, AFullNonBlockingStandardOutputIsWaitedFor)
{
    int status = inChild([&] {
        int wire[2];
        ASSERT_EQ(::pipe(wire), 0);
        ::fcntl(wire[1], F_SETFL, O_NONBLOCK);
        static const std::string block(200000, 'x');
        std::size_t filled = 0;
        for (ssize_t n; (n = ::write(wire[1], block.data(), block.size())) > 0;)
            filled += static_cast<std::size_t>(n);
        pid_t reader = ::fork();
        if (reader == 0) {
            ::close(wire[1]);
            ::usleep(50000);
            std::size_t total = 0;
            char buffer[4096];
            for (ssize_t n; (n = ::read(wire[0], buffer, sizeof buffer)) > 0;)
                total += static_cast<std::size_t>(n);
            ::_exit(total == filled + 1 + block.size() ? 0 : 1);
        }
        ::close(wire[0]);
        ::dup2(wire[1], STDOUT_FILENO);
        ::close(wire[1]);
        std::size_t put = 0;
        EXPECT_FALSE(os.writeStream(Stream::output, bytesOf("y"), put, Wait::forRoom));
        EXPECT_EQ(put, 1u);
        std::size_t written = 0;
        while (written < block.size() && put > 0) {
            std::span<const std::uint8_t> rest = bytesOf(block).subspan(written);
            EXPECT_FALSE(os.writeStream(Stream::output, rest, put, Wait::forRoom));
            written += put;
        }
        EXPECT_EQ(written, block.size());
        ::close(STDOUT_FILENO);
        int drained = 0;
        ::waitpid(reader, &drained, 0);
        EXPECT_EXITED_WITH(drained, 0);
    });
    EXPECT_EXITED_WITH(status, 0);
}

TEST_F(PosixPlatformTest, StreamsAndTheSystemsWays)
{
    putFile("stream", "");
    int saved = ::dup(STDERR_FILENO);
    int file = ::open("stream", O_WRONLY);
    ::dup2(file, STDERR_FILENO);
    std::size_t put = 0;
    SystemError written = os.writeStream(Stream::error, bytesOf("message\n"), put, Wait::forRoom);
    bool terminal = os.process().errorIsTerminal;
    int readOnly = ::open("stream", O_RDONLY);
    ::dup2(readOnly, STDERR_FILENO);
    SystemError refused = os.writeStream(Stream::error, bytesOf("lost"), put, Wait::forRoom);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    ::close(readOnly);
    EXPECT_FALSE(written);
    EXPECT_FALSE(terminal);
    EXPECT_EQ(contentsOf("stream"), "message\n");
    EXPECT_SYSTEM_ERROR(refused, failure::generalFailure, EBADF);

    // A terminal that takes sequences is cleared by the caller; a dumb one
    // is left as it is.
    const char* term = std::getenv("TERM");
    std::string before = term != nullptr ? term : "";
    for (const char* kind : {"xterm", "dumb"}) {
        ::setenv("TERM", kind, 1);
        bool cleared = false;
        EXPECT_FALSE(os.clearTerminal(Stream::output, cleared));
        EXPECT_EQ(cleared, std::strcmp(kind, "dumb") == 0) << kind;
    }
    term != nullptr ? ::setenv("TERM", before.c_str(), 1) : ::unsetenv("TERM");
    EXPECT_EQ(os.conventions().lineEnd, "\n");
    EXPECT_FALSE(os.conventions().slashStartsOption);
    EXPECT_TRUE(os.conventions().strayC1BytesAreControls);
    EXPECT_EQ(os.process().id, static_cast<unsigned long>(::getpid()));
    EXPECT_EQ(os.process().user, ::geteuid());
    EXPECT_EQ(os.describeError(SystemError(failure::fileNotFound, ENOENT)),
              std::string_view(std::strerror(ENOENT)));
    std::uint64_t start = os.monotonicMilliseconds();
    os.sleepMilliseconds(20);
    EXPECT_GE(os.monotonicMilliseconds() - start, 20u);
}

} // namespace
} // namespace zyl::testing
