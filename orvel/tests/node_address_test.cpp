/*
 * Checks how a node address is read from text, printed back and ordered. A table of texts feeds
 * one parameterized test, which compares the parse result, the printed form, the wildcard level
 * and the domain. The ordering test builds its addresses through the same parse, so a parsing
 * failure can show up there too.
 */
#include "node_address.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

struct ParseCase {
    const char* text;
    const char* shown;  // as ORVEL prints it
    int wildcard;
    const char* domain;
    // Characters parse consumed, 0 if the text is refused; "2:240/5.1 rest" gives 9, stopping
    // before the space.
    std::size_t taken;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ParseCase's namespace.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class OrvelAddressParse : public testing::TestWithParam<ParseCase> {};

TEST_P(OrvelAddressParse, ReadsAndPrints) {
    const ParseCase& c = GetParam();
    NodeAddress a;
    // Left in place, this zone would make the refused rows print 9:0/0.0 instead of 0:0/0.0.
    a.zone = 9;  // a parse always starts from a fresh value
    EXPECT_EQ(a.parse(c.text), c.taken);
    EXPECT_EQ(a.format(), c.shown);
    EXPECT_EQ(a.wildcard, c.wildcard);
    EXPECT_EQ(a.domain, c.domain);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OrvelAddressParse,
    testing::Values(ParseCase{"2:240/5", "2:240/5.0", 0, "", 7},
                    ParseCase{"2:240/5.7@fidonet", "2:240/5.7", 0, "fidonet", 17},
                    ParseCase{"2:240/5@fido-net.x_y", "2:240/5.0", 0, "fido-net.x_y", 20},
                    ParseCase{"2:240/5.7@", "2:240/5.7", 0, "", 9},  // "@" alone is no domain
                    ParseCase{"240/5.7", "0:0/0.0", 0, "", 0},       // no zone
                    ParseCase{"2:240", "0:0/0.0", 0, "", 0},         // no node
                    ParseCase{"", "0:0/0.0", 0, "", 0}, ParseCase{"fidonet", "0:0/0.0", 0, "", 0},
                    ParseCase{"2:240/5.", "2:240/5.0", 0, "", 7},  // "." without digits
                    ParseCase{"2:240/*", "2:240/65535.65535", 2, "", 7},
                    ParseCase{"2:*", "2:65535/65535.65535", 3, "", 3},
                    ParseCase{"2:*/5.1", "2:65535/65535.65535", 3, "", 3},
                    ParseCase{"2:240/5.*", "2:240/5.65535", 1, "", 9},
                    ParseCase{"*", "65535:65535/65535.65535", 4, "", 1},
                    ParseCase{"65535:65535/65535.65535", "65535:65535/65535.65535", 0, "", 23},
                    ParseCase{"65536:1/2.3", "0:1/2.3", 0, "", 11},  // kept in 16 bits
                    ParseCase{"2:240/5.1 rest", "2:240/5.1", 0, "", 9},
                    ParseCase{"02:0240/05.07", "2:240/5.7", 0, "", 13}));

TEST(OrvelAddressOrder, ComparesZoneNetNodePointUnsigned) {
    // Drops parse's count, so the texts must be valid: a refused one would compare as 0:0/0.0.
    auto at = [](const char* text) {
        NodeAddress a;
        a.parse(text);
        return a;
    };
    // Must stay strictly rising, since the index is the expected rank; zone 65535 comes last
    // because a signed 16-bit compare would put it first.
    const char* ascending[] = {"1:65535/65535.65535", "2:240/5.0", "2:240/5.1", "2:240/5.2",
                               "2:240/6.0",           "2:241/1.0", "3:1/1.0",   "65535:1/1.0"};
    for (std::size_t i = 0; i < std::size(ascending); ++i) {
        for (std::size_t j = 0; j < std::size(ascending); ++j) {
            SCOPED_TRACE(std::string(ascending[i]) + " vs " + ascending[j]);
            EXPECT_EQ(less(at(ascending[i]), at(ascending[j])), i < j);
            EXPECT_EQ(equal(at(ascending[i]), at(ascending[j])), i == j);
        }
    }
    // domain and wildcard level take no part
    EXPECT_TRUE(equal(at("2:240/5.7@fidonet"), at("2:240/5.7@othernet")));
    EXPECT_FALSE(less(at("2:240/5.7@a"), at("2:240/5.7@b")));
    EXPECT_TRUE(equal(at("2:240/*"), at("2:240/65535.65535")));
}

}  // namespace
}  // namespace orvel
