#include "session_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tests/support/support.h"

namespace zelm {
namespace {

Address nth(int i) {
    return {4, static_cast<std::uint16_t>(i / 1000), static_cast<std::uint16_t>(i % 1000), 9};
}

// The search reads the file in blocks: every record, on either side of a block's edge,
// must be found at its own index.
TEST(ZelmSessionFile, FindsRecordsOnBothSidesOfBlockEdges) {
    const int n = 8000;
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        Address a = nth(i);
        bytes += zelm_test::old_record(a.zone, a.net, a.node, a.point, "x");
    }
    support::TempDir dir;
    dir.write("S.FD", bytes);

    SessionFile file;
    ASSERT_TRUE(file.open((dir / "S.FD").string()).ok());
    ASSERT_TRUE(file.lock().ok());
    std::uint64_t records = 0;
    std::uint64_t rest = 0;
    ASSERT_TRUE(file.measure(&records, &rest).ok());
    ASSERT_EQ(records, static_cast<std::uint64_t>(n));
    ASSERT_EQ(rest, 0u);

    // records on both sides of each block edge (3,640 records to a block), and a spread
    std::vector<int> wanted = {0, 1, 3639, 3640, 3641, 7279, 7280, 7281, n - 1};
    for (int i = 0; i < n; i += 97) wanted.push_back(i);
    for (int i : wanted) {
        std::optional<std::uint64_t> at;
        ASSERT_TRUE(file.find(nth(i), &at).ok());
        ASSERT_TRUE(at.has_value()) << i;
        ASSERT_EQ(*at, static_cast<std::uint64_t>(i));
    }
    std::optional<std::uint64_t> at;
    ASSERT_TRUE(file.find(Address{4, 0, 0, 0}, &at).ok());
    EXPECT_FALSE(at.has_value());
    EXPECT_TRUE(file.close().ok());
}

}  // namespace
}  // namespace zelm
