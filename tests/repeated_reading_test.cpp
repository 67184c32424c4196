// SPDX-License-Identifier: MIT
// A file read several times is one list: a later reading repeats the
// bytes of the first, or it is told, wherever in the file they differ.
#include "case_names.h"
#include "shared_directory/shared_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zyl::testing {
namespace {

struct ReadingCase {
    const char* what;
    std::string first;
    std::string later;
    bool repeats;
};

// Past the bytes kept, with a difference at the given place.
std::string longList(std::size_t size, std::size_t changedAt = std::string::npos)
{
    std::string bytes(size, 'x');
    if (changedAt < size)
        bytes[changedAt] = 'y';
    return bytes;
}

class Readings : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(Readings, ALaterReadingRepeatsTheFirstOrIsTold)
{
    const ReadingCase& c = GetParam();
    // Large: it keeps the first reading's bytes.
    auto reading = std::make_unique<RepeatedReading>();
    auto take = [&reading](const std::string& bytes) {
        reading->begin(FileKind::regular);
        // In pieces, as reads hand them out.
        for (std::size_t at = 0; at < bytes.size(); at += 5000) {
            std::size_t n = std::min<std::size_t>(5000, bytes.size() - at);
            reading->add({reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n});
        }
        return reading->repeatsFirst();
    };
    EXPECT_TRUE(take(c.first));
    EXPECT_EQ(take(c.later), c.repeats);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Readings,
    ::testing::Values(
        ReadingCase{"the same bytes", "ANNA\r\nx\r\n", "ANNA\r\nx\r\n", true},
        ReadingCase{"a name changed at the same size", "ANNA\r\nx\r\n", "BERT\r\nx\r\n", false},
        ReadingCase{"one name more", "ANNA\r\nx\r\n", "ANNA\r\nx\r\nBERT\r\nx\r\n", false},
        ReadingCase{"cut short", "ANNA\r\nx\r\nBERT\r\nx\r\n", "ANNA\r\nx\r\n", false},
        ReadingCase{"empty both times", "", "", true},
        ReadingCase{"a long list the same", longList(200000), longList(200000), true},
        ReadingCase{"a long list changed in what is kept", longList(200000), longList(200000, 100),
                    false},
        ReadingCase{"a long list changed past what is kept", longList(200000),
                    longList(200000, 150000), false},
        ReadingCase{"a long list one byte longer", longList(200000), longList(200001), false}),
    RowName{});

} // namespace
} // namespace zyl::testing
