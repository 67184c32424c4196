// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace zyl {

// What the system can refuse, each the exit status of a stopped run and the
// number in its stop message; the program's own codes are in failure/failure.h.
namespace failure {
inline constexpr std::uint16_t fileNotFound = 2;
inline constexpr std::uint16_t pathNotFound = 3;
inline constexpr std::uint16_t tooManyOpenFiles = 4;
inline constexpr std::uint16_t accessDenied = 5;
inline constexpr std::uint16_t sharingViolation = 32;
inline constexpr std::uint16_t diskFull = 101;
inline constexpr std::uint16_t readOnlyFileSystem = 150;
inline constexpr std::uint16_t notReady = 152;
inline constexpr std::uint16_t generalFailure = 162;
inline constexpr std::uint16_t interrupted = 255;
} // namespace failure

// Success, or the failure code a call means for the program, with the
// system's own error number kept for its words. A condition tells apart an
// answer the program acts on rather than reports.
class [[nodiscard]] SystemError {
public:
    enum class Condition : std::uint8_t {
        plain,
        nameTaken,
        nameIsLink,
        isDirectory,
        // What the name stands for changed while the run went on.
        replacedMeanwhile,
        lockHeld,
        // A write took nothing and the system gave no reason.
        writeCutShort,
        // A device, a socket or a pipe where a regular file must be.
        notRegularFile,
        // A link in a directory that others may write, made by neither this
        // user, nor the directory's owner, nor root.
        linkNotFollowed,
        // The lock file is there, but may not be opened.
        lockRefused,
        // The lock file was opened, or made, but not locked; it stays, as
        // only the holder of its lock may remove it.
        lockFileLeft,
        // Another program keeps this one out for a moment (on Windows a
        // virus scanner or an indexer opens fresh files so).
        busyForAMoment,
        // Not found under any case: missing, not a name that leads nowhere.
        absent,
        // The directory the process was started in has been removed.
        directoryRemoved,
        // A later reading of the file brought other bytes than the first.
        readingsDiffer,
        // Opened, but its fstat failed.
        factsUnknown,
        // Refused by the program as the system would refuse it, so worded
        // in the system's own words: a chain of links longer than the
        // system follows, and a path longer than it takes.
        tooManyLinks,
        nameTooLong,
    };

    constexpr SystemError() = default;
    constexpr SystemError(std::uint16_t code, int native, Condition condition = Condition::plain)
        : code_(code), condition_(condition), native_(native)
    {
    }
    static constexpr SystemError writeTookNothing()
    {
        return {failure::diskFull, 0, Condition::writeCutShort};
    }
    static constexpr SystemError notRegularFile()
    {
        return {failure::accessDenied, 0, Condition::notRegularFile};
    }
    static constexpr SystemError isDirectory()
    {
        return {failure::accessDenied, 0, Condition::isDirectory};
    }
    static constexpr SystemError replacedMeanwhile()
    {
        return {failure::sharingViolation, 0, Condition::replacedMeanwhile};
    }
    static constexpr SystemError linkNotFollowed()
    {
        return {failure::accessDenied, 0, Condition::linkNotFollowed};
    }

    [[nodiscard]] constexpr bool failed() const { return code_ != 0; }
    constexpr explicit operator bool() const { return failed(); }
    [[nodiscard]] constexpr std::uint16_t code() const { return code_; }
    [[nodiscard]] constexpr Condition condition() const { return condition_; }
    [[nodiscard]] constexpr bool is(Condition condition) const
    {
        return failed() && condition_ == condition;
    }
    [[nodiscard]] constexpr bool notFound() const { return code_ == failure::fileNotFound; }
    [[nodiscard]] constexpr int native() const { return native_; }

private:
    std::uint16_t code_ = 0;
    Condition condition_ = Condition::plain;
    int native_ = 0;
};

} // namespace zyl
