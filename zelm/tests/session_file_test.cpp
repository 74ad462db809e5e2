#include "session_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "examples/generator/fixtures.h"
#include "platform/file.h"
#include "tests/support/support.h"

namespace zelm {
namespace {

namespace frontdoor = fixtures::frontdoor;

// A record as FrontDoor may leave it: bytes behind the password's NUL and a status other
// than 1, which a move must carry over unchanged.
std::string old_record(const fixtures::Address& a, const std::string& password) {
    return fixtures::frontdoor::record({a, password, "junk####", 0x20});
}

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
        bytes += old_record({a.zone, a.net, a.node, a.point}, "x");
    }
    support::TempDir dir;
    dir.write("S.FD", bytes);

    platform::File file;
    ASSERT_TRUE(platform::File::open((dir / "S.FD").string(), platform::kRead, &file).ok());

    // records on both sides of each block edge (3,640 records to a block), and a spread
    std::vector<int> wanted = {0, 1, 3639, 3640, 3641, 7279, 7280, 7281, n - 1};
    for (int i = 0; i < n; i += 97) wanted.push_back(i);
    for (int i : wanted) {
        std::optional<std::uint64_t> at;
        std::string record;
        ASSERT_TRUE(find_record(file, n, nth(i), &at, &record).ok());
        ASSERT_TRUE(at.has_value()) << i;
        ASSERT_EQ(*at, static_cast<std::uint64_t>(i));
        EXPECT_EQ(record, bytes.substr(static_cast<std::size_t>(i) * kRecordSize, kRecordSize));
    }
    std::optional<std::uint64_t> at;
    std::string record;
    ASSERT_TRUE(find_record(file, n, Address{4, 0, 0, 0}, &at, &record).ok());
    EXPECT_FALSE(at.has_value());
    // only the records asked for are searched
    ASSERT_TRUE(find_record(file, 3640, nth(3640), &at, &record).ok());
    EXPECT_FALSE(at.has_value());
    // a file that ends before the records asked for is an error
    EXPECT_FALSE(find_record(file, n + 1, Address{4, 0, 0, 0}, &at, &record).ok());
}

TEST(ZelmSessionFile, RecordFields) {
    const std::string r = encode_record({2, 240, 5, 17}, "secret");
    ASSERT_EQ(r.size(), kRecordSize);
    EXPECT_EQ(r, frontdoor::record({{2, 240, 5, 17}, "secret", "", 1}));
    // the fields at their offsets: address, the password NUL-padded to nine bytes, status 1
    EXPECT_EQ(r, fixtures::address_bytes({2, 240, 5, 17}) + std::string("secret\0\0\0\x01", 10));
    EXPECT_EQ(record_address(r.data()), (Address{2, 240, 5, 17}));
    EXPECT_EQ(record_password(r.data()), "secret");
    // a field that FrontDoor filled to its last byte has no NUL: all nine bytes count
    std::string full = r;
    full.replace(kPasswordAt, kPasswordField, "123456789");
    EXPECT_EQ(record_password(full.data()), "123456789");
    EXPECT_EQ(record_password(old_record({1, 2, 3, 4}, "pw").data()), "pw");
}

}  // namespace
}  // namespace zelm
