// The registry scan: chunks of 79, numbers, line ends, the lowest free number.
#include "registry.h"

#include <string>

#include "gtest/gtest.h"

namespace quildar {
namespace {

RegistryScan scan(std::string_view bytes, std::size_t piece = 0) {
    RegistryScanner s;
    if (piece == 0) {
        s.feed(bytes);
    } else {
        for (std::size_t i = 0; i < bytes.size(); i += piece) s.feed(bytes.substr(i, piece));
    }
    return s.finish();
}

TEST(QuildarRegistryScan, EntriesNumbersAndLowestFree) {
    const std::string long78(78, 'x'), long79(79, 'x');
    struct Case {
        std::string bytes;
        std::uint32_t entries;
        std::uint32_t lowest;
    } cases[] = {
        {"", 0, 1},
        {"1\r\n2\r\n4\r\n", 3, 3},
        {"1\n2\n4", 3, 3},                // the last line counts without its line end
        {"17 Meier\n   5\n\n1\n", 4, 2},  // an empty line is an entry without a number
        {"\t2\n1 x\n", 2, 3},
        {long78 + "\n", 1, 1},    // up to 78 characters and the line end: one chunk
        {long78 + "\r\n", 1, 1},  // CR LF counts as one character
        {long79 + "\n", 2, 1},    // the line end alone forms the second chunk
        {long79 + "1\n", 2, 2},   // a chunk behind a cut is read on its own
        {std::string(79 * 3, ' ') + "1", 4, 2},
        {"65535\n1\n", 2, 2},
        {"65536\n1\n", 2, 2},    // above the top: blocks nothing
        {"4294967297\n", 1, 1},  // too large for 32 bits: never wraps to 1
        {"99999999999999999999999\n", 1, 1},
        {std::string("1\0\n\0"
                     "2\n",
                     6),
         2, 2},                 // NUL ends the number
        {"5\r6\n1\n", 2, 2},    // a lone CR is an ordinary character
        {"-1\n+2\n1\n", 3, 2},  // signs are no digits
        {"0\n1\n", 2, 2},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {0, 1, 2, 7}) {
            RegistryScan r = scan(c.bytes, piece);
            EXPECT_EQ(r.entries, c.entries) << c.bytes << " piece " << piece;
            EXPECT_EQ(r.lowest_free(), c.lowest) << c.bytes << " piece " << piece;
        }
    }
}

TEST(QuildarRegistryScan, LineEndAndFinalLineEnd) {
    RegistryScan crlf = scan("1\r\n2");
    EXPECT_EQ(crlf.line_end, "\r\n");
    EXPECT_FALSE(crlf.ends_with_line_end);
    RegistryScan lf = scan("1\n2\r\n");
    EXPECT_EQ(lf.line_end, "\n");  // the first line end decides
    EXPECT_TRUE(lf.ends_with_line_end);
    RegistryScan none = scan("");
    EXPECT_EQ(none.line_end, "\r\n");
    EXPECT_TRUE(none.ends_with_line_end);
    RegistryScan cr_last = scan("1\r");
    EXPECT_FALSE(cr_last.ends_with_line_end);
}

TEST(QuildarRegistryScan, FullAndNearlyFullRegistry) {
    std::string all;
    for (std::uint32_t n = 1; n <= 100000; ++n) all += std::to_string(n) + "\r\n";
    RegistryScan full = scan(all);
    EXPECT_EQ(full.entries, 100000u);
    EXPECT_EQ(full.lowest_free(), 0u);

    std::string gap;
    for (std::uint32_t n = 65535; n >= 1; --n)
        if (n != 40000) gap += std::to_string(n) + "\n";
    EXPECT_EQ(scan(gap).lowest_free(), 40000u);
}

}  // namespace
}  // namespace quildar
