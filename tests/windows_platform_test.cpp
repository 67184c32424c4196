// SPDX-License-Identifier: MIT
// The Windows platform on the real system (wine in the tests): writes to a
// standard stream that never wait.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <windows.h>

namespace zyl::testing {

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A standard stream put in place for a test; the one before comes back.
class StreamInPlace {
public:
    StreamInPlace(DWORD which, HANDLE handle) : which_(which), before_(GetStdHandle(which))
    {
        SetStdHandle(which, handle);
    }
    ~StreamInPlace() { SetStdHandle(which_, before_); }
    StreamInPlace(const StreamInPlace&) = delete;
    StreamInPlace& operator=(const StreamInPlace&) = delete;

private:
    DWORD which_;
    HANDLE before_;
};

// What the pipe holds, read without waiting.
std::string drained(HANDLE reader)
{
    std::string got;
    DWORD waiting = 0;
    while (PeekNamedPipe(reader, nullptr, 0, nullptr, &waiting, nullptr) != 0 && waiting > 0) {
        static char block[4096];
        DWORD n = 0;
        if (ReadFile(reader, block, waiting < sizeof block ? waiting : sizeof block, &n, nullptr) ==
            0)
            break;
        got.append(block, n);
    }
    return got;
}

std::string fileText(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    static char block[4096];
    DWORD n = 0;
    std::string got;
    if (file != INVALID_HANDLE_VALUE && ReadFile(file, block, sizeof block, &n, nullptr) != 0)
        got.assign(block, n);
    CloseHandle(file);
    return got;
}

template <typename Call> long long millisecondsOf(Call call)
{
    auto begun = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 begun)
        .count();
}

constexpr std::string_view lines = "ANNA\r\nBERT\r\n";

} // namespace

// A pipe with room and a file on a disk take the whole write at once.
TEST(WindowsPlatform, AWriteThatNeverWaitsTakesAllWhereThereIsRoom)
{
    Platform& os = systemPlatform();
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_NE(CreatePipe(&reader, &writer, nullptr, 65536), 0);
    {
        StreamInPlace output(STD_OUTPUT_HANDLE, writer);
        std::size_t put = 0;
        EXPECT_FALSE(os.writeStream(Stream::output, bytesOf(lines), put, Wait::never));
        EXPECT_EQ(put, lines.size()) << "a pipe with room";
    }
    EXPECT_EQ(drained(reader), lines);
    CloseHandle(reader);
    CloseHandle(writer);

    wchar_t path[MAX_PATH];
    ASSERT_NE(GetTempFileNameW(L".", L"zyl", 0, path), 0u);
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        StreamInPlace output(STD_OUTPUT_HANDLE, file);
        std::size_t put = 0;
        EXPECT_FALSE(os.writeStream(Stream::output, bytesOf(lines), put, Wait::never));
        EXPECT_EQ(put, lines.size()) << "a file on a disk";
    }
    CloseHandle(file);
    EXPECT_EQ(fileText(path), lines);
    DeleteFileW(path);
}

// A pipe that is never read takes what fits; the write that does not fit
// answers within a fraction of the second, and from then on the stream
// takes nothing at once. The reader gets the first bytes offered, none
// twice. (A stream stays so for the process: standard error is this
// test's alone.)
TEST(WindowsPlatform, AWriteThatNeverWaitsEndsAtOnceOnAPipeNobodyReads)
{
    Platform& os = systemPlatform();
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_NE(CreatePipe(&reader, &writer, nullptr, 4096), 0);
    static std::string offered;
    std::size_t taken = 0;
    long long longest = 0;
    bool full = false;
    {
        StreamInPlace error(STD_ERROR_HANDLE, writer);
        for (int chunk = 0; chunk < 64 && !full; ++chunk) {
            static std::string bytes;
            bytes.assign(1000, static_cast<char>('A' + chunk % 26));
            offered += bytes;
            std::size_t put = 0;
            long long took = millisecondsOf([&] {
                EXPECT_FALSE(os.writeStream(Stream::error, bytesOf(bytes), put, Wait::never));
            });
            longest = took > longest ? took : longest;
            taken += put;
            full = put < bytes.size();
        }
        std::size_t put = 1;
        long long after = millisecondsOf(
            [&] { EXPECT_FALSE(os.writeStream(Stream::error, bytesOf(lines), put, Wait::never)); });
        EXPECT_EQ(put, 0u) << "a write after the one that did not fit";
        EXPECT_LT(after, 50) << "milliseconds of a write after the one that did not fit";
    }
    EXPECT_TRUE(full) << "the pipe never filled: " << taken << " bytes taken";
    EXPECT_LT(longest, 500) << "milliseconds of the longest write";
    std::string got = drained(reader);
    EXPECT_GE(got.size(), taken) << "bytes the reader got, of those taken";
    std::size_t same = 0;
    while (same < got.size() && same < offered.size() && got[same] == offered[same])
        ++same;
    EXPECT_EQ(same, got.size()) << "bytes the reader got as offered first, of " << got.size();
    CloseHandle(reader);
    CloseHandle(writer);
}

} // namespace zyl::testing
