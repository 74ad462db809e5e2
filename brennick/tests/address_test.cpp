#include "address.h"

#include <gtest/gtest.h>

namespace brennick {
namespace {

struct AddressCase {
    const char* text;
    Address before;
    Address after;
};

TEST(BrennickAddress, ReadsFromTheLeftAndKeepsWhatItDoesNotReach) {
    const Address seven{7, 7, 7, 7};
    const AddressCase cases[] = {
        {"2:240/5.1", {}, {2, 240, 5, 1}},
        {"2:240/5", seven, {2, 240, 5, 7}},  // no point part: the point keeps its value
        {"2:240/5", {}, {2, 240, 5, 0}},
        {"1:2", {}, {1, 2, 0, 0}},
        {"1:2/3.4.5", {}, {1, 2, 3, 4}},  // anything behind the point is ignored
        {"65535:65535/65535.65535", {}, {65535, 65535, 65535, 65535}},
        {"65536:1/1", {}, {0, 0, 0, 0}},  // out of range: nothing is read
        {"2:65536/1", seven, {2, 7, 7, 7}},
        {"-1:2/3.4", {}, {0, 0, 0, 0}},
        {"+2: 240/ 5.+1", {}, {2, 240, 5, 1}},
        {"2 :240/5", {}, {2, 0, 0, 0}},  // the separator must follow the number at once
        {"abc", seven, seven},
        {"", seven, seven},
        {"2:240/5.x", {}, {2, 240, 5, 0}},
        {"00002:0240/005.0001", {}, {2, 240, 5, 1}},
    };
    for (const AddressCase& c : cases) {
        Address a = c.before;
        read_address(c.text, &a);
        EXPECT_EQ(a, c.after) << '"' << c.text << "\" gave " << to_text(a);
    }
}

TEST(BrennickAddress, CompleteNeedsZoneNetAndNode) {
    EXPECT_TRUE(complete(Address{2, 240, 5, 0}));
    EXPECT_FALSE(complete(Address{0, 240, 5, 1}));
    EXPECT_FALSE(complete(Address{2, 0, 5, 1}));
    EXPECT_FALSE(complete(Address{2, 240, 0, 1}));
    EXPECT_EQ(to_text(Address{2, 240, 5, 17}), "2:240/5.17");
}

}  // namespace
}  // namespace brennick
