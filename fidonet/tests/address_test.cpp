// The address's text form and its order, which the products' sorted lists follow.
#include "fidonet/address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(FidonetAddress, TextAndOrder) {
    EXPECT_EQ(fidonet::to_text({2, 2448, 1000, 5}), "2:2448/1000.5");
    EXPECT_EQ(fidonet::to_text({2, 2448, 1000, 0}), "2:2448/1000.0");
    // The largest value each part can hold gives the longest text, 23 characters.
    EXPECT_EQ(fidonet::to_text({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
    std::vector<fidonet::Address> list = {
        {2, 2448, 1000, 5}, {1, 9999, 9999, 9999}, {2, 2448, 999, 7}, {2, 2448, 1000, 1}};
    // Zone outranks net, so 1:9999/9999.9999 comes first; node 999 precedes 1000 although its
    // point 7 exceeds 1 and 5.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(
        list,
        (std::vector<fidonet::Address>{
            {1, 9999, 9999, 9999}, {2, 2448, 999, 7}, {2, 2448, 1000, 1}, {2, 2448, 1000, 5}}));
    // Only the point differs here, so equality must take it into account too.
    EXPECT_NE((fidonet::Address{2, 2448, 1000, 5}), (fidonet::Address{2, 2448, 1000, 50}));
}

}  // namespace
