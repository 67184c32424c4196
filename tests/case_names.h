// SPDX-License-Identifier: MIT
#pragma once

// A table of cases whose rows run as tests of their own (TEST_P), each
// named after its row, so that ctest names the row that fails. A row's
// name is nameOf(row): its `what`, or a nameOf the test file gives for its
// own kind of row.
//
// These stand in the test file's unnamed namespace, where its rows are, so
// that GoogleTest finds the printer of a row by the row's type.

#include "platform/posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>

namespace zyl::testing {
namespace {

// The words as a test's name: letters and digits as they are, any run of
// other bytes one underscore ("a long name, cut" is a_long_name_cut).
inline std::string testName(std::string_view words)
{
    std::string name;
    for (char c : words) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "row" : name;
}

template <class Row>
    requires requires(const Row& row) { std::string_view(row.what); }
std::string nameOf(const Row& row)
{
    return row.what;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for such rows.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return testName(nameOf(info.param));
    }
};

// A failure's "where GetParam() = ..." shows the row by its name.
template <class Row>
    requires requires(const Row& row) { nameOf(row); }
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << nameOf(row);
}

// The error number of an exceeded disk quota, where the C library has one;
// 0 where it has not.
inline int quotaExceededError()
{
#ifdef EDQUOT
    return EDQUOT;
#else
    return 0;
#endif
}

// The name of an error number that a table fails a call with.
inline std::string errorName(int error)
{
    if (error != 0 && error == quotaExceededError())
        return "EDQUOT";
    switch (error) {
    case ENOENT: return "ENOENT";
    case ENOTDIR: return "ENOTDIR";
    case ELOOP: return "ELOOP";
    case EMFILE: return "EMFILE";
    case EACCES: return "EACCES";
    case EISDIR: return "EISDIR";
    case EROFS: return "EROFS";
    case ENXIO: return "ENXIO";
    case EIO: return "EIO";
    case ENOSPC: return "ENOSPC";
    case EBUSY: return "EBUSY";
    case EPIPE: return "EPIPE";
    default: return "error" + std::to_string(error);
    }
}

} // namespace
} // namespace zyl::testing
