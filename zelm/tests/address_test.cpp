#include "address.h"

#include <gtest/gtest.h>

#include <string>

namespace zelm {
namespace {

struct Case {
    std::string text;
    AddressPart bad;  // None: the text reads as `want`
    Address want;
};

const Case kCases[] = {
    {"1:2/3.0", AddressPart::None, {1, 2, 3, 0}},
    {"2:240/5.17", AddressPart::None, {2, 240, 5, 17}},
    // without "." the point is the whole text
    {"1:2/3", AddressPart::Point, {}},
    {"9:999/9999", AddressPart::Point, {}},
    {"1:/3.0", AddressPart::None, {1, 0, 3, 0}},
    // without "/" the node starts at the beginning of the text
    {"1::3.0", AddressPart::Node, {}},
    {"2/3.0", AddressPart::None, {0, 2, 3, 0}},
    {"1:2/3.", AddressPart::None, {1, 2, 3, 0}},
    {".", AddressPart::None, {0, 0, 0, 0}},
    {"", AddressPart::None, {0, 0, 0, 0}},
    {" 1 : 2 / 3 . 4 ", AddressPart::None, {1, 2, 3, 4}},
    {"  :  /  .  ", AddressPart::None, {0, 0, 0, 0}},
    {"$FFFF:$ff/$0A.$10", AddressPart::None, {65535, 255, 10, 16}},
    {" $1F:1/1.0", AddressPart::None, {31, 1, 1, 0}},
    {"00001:00/007.0000", AddressPart::None, {1, 0, 7, 0}},
    {"65535:65535/65535.65535", AddressPart::None, {65535, 65535, 65535, 65535}},
    // the first bad part wins, in the order zone, net, node, point
    {"a:b/c.d", AddressPart::Zone, {}},
    {"1:b/c.d", AddressPart::Net, {}},
    {"1:2/c.d", AddressPart::Node, {}},
    {"1:2/3.d", AddressPart::Point, {}},
    // values that do not fit in 16 bits belong to their part
    {"70000:1/1.0", AddressPart::Zone, {}},
    {"65536:1/1.0", AddressPart::Zone, {}},
    {"1:65536/1.0", AddressPart::Net, {}},
    {"1:1/$10000.0", AddressPart::Node, {}},
    {"1:1/1.99999999999999999999", AddressPart::Point, {}},
    // signs, blanks inside a number, a bare "$", other prefixes, tabs
    {"-1:2/3.0", AddressPart::Zone, {}},
    {"+1:2/3.0", AddressPart::Zone, {}},
    {"1 0:2/3.0", AddressPart::Zone, {}},
    {"$:2/3.0", AddressPart::Zone, {}},
    {"$ 1:2/3.0", AddressPart::Zone, {}},
    {"0x1:2/3.0", AddressPart::Zone, {}},
    {"1:2/3.\t4", AddressPart::Point, {}},
    {"1:2/3.4.5", AddressPart::Point, {}},
    // the first ":" may stand behind the "/": the zone text then holds the "/"
    {"1/2:3.4", AddressPart::Zone, {}},
    // the point text is cut after 255 characters
    {"1:2/3.4" + std::string(254, ' ') + "x", AddressPart::None, {1, 2, 3, 4}},
    {"1:2/3.4" + std::string(253, ' ') + "x", AddressPart::Point, {}},
};

TEST(ZelmAddress, ParsesPartsBetweenFirstSeparators) {
    for (const Case& c : kCases) {
        SCOPED_TRACE("address \"" + c.text + "\"");
        Address got{7, 7, 7, 7};
        AddressPart bad = parse_address(c.text, &got);
        EXPECT_EQ(bad, c.bad);
        if (c.bad == AddressPart::None) {
            EXPECT_EQ(got, c.want);
        } else {
            EXPECT_EQ(got, (Address{7, 7, 7, 7})) << "a refused address must not be stored";
        }
    }
}

TEST(ZelmAddress, FormatsInDecimalAndReadsBack) {
    for (Address a :
         {Address{0, 0, 0, 0}, Address{2, 240, 5, 17}, Address{65535, 65535, 65535, 65535}}) {
        std::string text = to_text(a);
        Address back;
        ASSERT_EQ(parse_address(text, &back), AddressPart::None) << text;
        EXPECT_EQ(back, a) << text;
    }
    EXPECT_EQ(to_text({2, 240, 5, 17}), "2:240/5.17");
}

}  // namespace
}  // namespace zelm
