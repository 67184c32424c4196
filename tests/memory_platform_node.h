// SPDX-License-Identifier: MIT
#pragma once

// What the in-memory platform is made of: the kinds of calls it counts and
// fails, and the nodes of its tree of files.

#include <cstdint>
#include <string>

namespace zyl::testing {

// One kind for each call that can fail; opening a new file (Access::
// createNew) is a kind of its own.
enum class Call {
    openDirectory,
    look,
    readLink,
    open,
    create,
    mayWrite,
    rename,
    remove,
    list,
    lock,
    facts,
    setPermissions,
    read,
    write,
    sync,
    close,
    writeStream,
    clearTerminal,
    count
};

const char* callName(Call call);

// Each node made is a file of its own, as a file number tells on disk.
inline std::uint64_t nextFileNumber()
{
    static std::uint64_t last = 0;
    return ++last;
}

// The user the process acts as unless a test says otherwise, and another
// member of the club.
inline constexpr std::uint32_t memberUser = 1000;
inline constexpr std::uint32_t otherUser = 2000;

struct Node {
    enum class Kind : std::uint8_t { regular, directory, link, pipe, device };
    Kind kind = Kind::regular;
    std::string bytes{};
    // Where a link leads, as its text says.
    std::string target{};
    unsigned permissions = 0644;
    std::uint32_t owner = memberUser;
    std::uint32_t group = memberUser;
    // The system's own marks (hidden, system, ...), passed on as they are.
    std::uint32_t attributes = 0;
    // The access ACL, opaque bytes, none when empty; and a directory's
    // default ACL, which a file made in it takes as its access ACL.
    std::string accessList{};
    std::string defaultAccessList{};
    std::uint64_t fileNumber = nextFileNumber();
};

} // namespace zyl::testing
