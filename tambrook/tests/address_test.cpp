/*
 * Checks the two readings of an address text. The lenient parse_address turns any text into an
 * Address and is run over a table of texts with the address each must give. The strict
 * read_address returns an optional that stays empty unless the whole text is an address. The
 * strict test also runs each accepted text through the lenient reading, so the two cannot drift
 * apart.
 */
#include "address.h"

#include <gtest/gtest.h>

namespace tambrook {
namespace {

struct AddressCase {
    const char* text;
    Address want;
};

// GoogleTest finds this overload by argument lookup and shows the quoted text for a parameter
// instead of its raw bytes.
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << "\"" << c.text << "\"";
}

class TambrookAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(TambrookAddress, Parse) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(to_text(parse_address(c.text)), to_text(c.want)) << "text: \"" << c.text << "\"";
}

// A part that cannot be read becomes 0 and leaves the others alone: "1:234/x.7" gives 1:234/0.7.
// Trailing letters end a number without spoiling it, so "7x" still gives 7.
INSTANTIATE_TEST_SUITE_P(
    Table, TambrookAddress,
    ::testing::Values(
        AddressCase{"1:234/56.7", {1, 234, 56, 7}},
        AddressCase{"1:234/56.7@fidonet", {1, 234, 56, 7}},
        AddressCase{"1 : 234 / 56 . 7", {1, 234, 56, 7}},
        AddressCase{"\t1:234/56.7 \t", {1, 234, 56, 7}}, AddressCase{"1:234/56", {1, 234, 56, 0}},
        // the "." of a domain behind "@" is no point separator
        AddressCase{"1:234/56@fidonet.org", {1, 234, 56, 0}},
        AddressCase{"1:234/56.7@a@b", {1, 234, 56, 7}},
        AddressCase{"00002:00240/00005.00009", {2, 240, 5, 9}},
        AddressCase{"65535:65535/65535.65535", {65535, 65535, 65535, 65535}},
        // beyond 16 bits is unreadable, not wrapped (99999 would wrap to 34463)
        AddressCase{"99999:1/1", {0, 1, 1, 0}}, AddressCase{"1:65536/1.1", {1, 0, 1, 1}},
        AddressCase{"x", {0, 0, 0, 0}}, AddressCase{"", {0, 0, 0, 0}},
        AddressCase{"1:234", {1, 234, 0, 0}}, AddressCase{"1:234/x.7", {1, 234, 0, 7}},
        AddressCase{"1:234/56.7x", {1, 234, 56, 7}}, AddressCase{"-1:234/56.7", {0, 234, 56, 7}}));

// The strict reading of the addresses a run depends on.
TEST(TambrookAddressStrict, ReadsWholeAddressesOnly) {
    // Only the point may be left out: "1:234/56" is readable, but "1:234/56." with nothing behind
    // the dot is not. Texts the lenient table accepts, such as "1:234/56.7x", are refused here.
    const struct {
        const char* text;
        bool readable;
    } cases[] = {
        {"1:234/56.7", true},
        {"1:234/56", true},
        {"1:234/56.7@fidonet", true},
        {" 1 : 234 / 56 . 7 ", true},
        {"00002:00240/00005.00009", true},
        {"65535:65535/65535.65535", true},
        {"0:0/0.0", true},
        {"", false},
        {"x", false},
        {"1:234", false},
        {"1:234/", false},
        {"1:234/56.", false},
        {":234/56.7", false},
        {"1:/56.7", false},
        {"1:234/x.7", false},
        {"1:234/56.7x", false},
        {"-1:234/56.7", false},
        {"99999:1/1", false},
        {"1:65536/1.1", false},
        {"1/234:56.7", false},
        {"1:234/56.7.8", false},
        {"1:2:3/4.5", false},
        {"@fidonet", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Address> a = read_address(c.text);
        EXPECT_EQ(a.has_value(), c.readable);
        // what reads strictly reads the same leniently
        if (a) {
            EXPECT_EQ(to_text(*a), to_text(parse_address(c.text)));
        }
    }
}

}  // namespace
}  // namespace tambrook
