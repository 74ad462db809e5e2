#include <gtest/gtest.h>

#include <filesystem>

#include "node_index.h"
#include "nodefile.h"
#include "platform/file.h"
#include "tests/fixtures.h"
#include "tests/support/support.h"

namespace tambrook {
namespace {

using support::Bytes;
using testing::index_entry;
using testing::node_record;
using testing::same_bytes;

const Address kNew{1, 234, 56, 7};

TEST(TambrookPointRecord, ShortValuesKeepTheTemplateBytesBehindThem) {
    const std::string tmpl =
        node_record({2, 240, 5, 1}, "Default Point Name", "DefaultPassword", 3);
    const std::string want = Bytes()
                                 .addr(1, 234, 56, 7)
                                 .u8(2)
                                 .raw("Al")
                                 .raw(tmpl.substr(11, 33))
                                 .u8(2)
                                 .raw("pw")
                                 .raw(tmpl.substr(47, 64))
                                 .u8(2)
                                 .raw("pw")
                                 .raw(tmpl.substr(114));
    EXPECT_TRUE(same_bytes(make_point_record(tmpl, kNew, "Al", "pw"), want));
}

TEST(TambrookPointRecord, LongValuesAreCutToTheirFields) {
    const std::string tmpl = node_record({2, 240, 5, 1}, "", "", 9);
    const std::string name40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    const std::string pw25 = "0123456789abcdefghijKLMNO";
    const std::string want = Bytes()
                                 .addr(1, 234, 56, 7)
                                 .u8(35)
                                 .raw(name40.substr(0, 35))
                                 .u8(20)
                                 .raw(pw25.substr(0, 20))
                                 .raw(tmpl.substr(65, 46))
                                 .u8(20)
                                 .raw(pw25.substr(0, 20))
                                 .raw(tmpl.substr(132));
    EXPECT_TRUE(same_bytes(make_point_record(tmpl, kNew, name40, pw25), want));
    // exactly full fields are not cut
    const std::string full =
        make_point_record(tmpl, kNew, name40.substr(0, 35), pw25.substr(0, 20));
    EXPECT_TRUE(same_bytes(full, want));
}

TEST(TambrookIndexFile, CompleteEntriesOnlyAndLittleEndian) {
    const std::string two =
        Bytes().raw(index_entry({1, 256, 2, 3}, 258)).raw(index_entry({65535, 0, 1, 0}, 0));
    const std::vector<IndexEntry> want{{{1, 256, 2, 3}, 258}, {{65535, 0, 1, 0}, 0}};
    EXPECT_EQ(parse_index(two), want);
    EXPECT_EQ(parse_index(two + "\x01\x02\x03\x04\x05"), want);  // damaged tail
    EXPECT_TRUE(parse_index("").empty());
    EXPECT_TRUE(parse_index("123456789").empty());
    EXPECT_TRUE(same_bytes(encode_index(want), two));
}

struct IndexCase {
    const char* what;
    std::vector<Address> records;  // file order, the appended one last
    std::vector<IndexEntry> old_index;
    std::size_t old_records;
    std::vector<IndexEntry> want;
};

void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.what;
}

class TambrookIndexBuild : public ::testing::TestWithParam<IndexCase> {};

TEST_P(TambrookIndexBuild, NumbersAndOrder) {
    const IndexCase& c = GetParam();
    EXPECT_EQ(encode_index(build_index(c.records, c.old_index, c.old_records)),
              encode_index(c.want))
        << c.what;
}

const Address A{2, 240, 5, 0}, B{2, 240, 5, 1}, C{1, 234, 56, 0}, N{2, 240, 5, 3};

INSTANTIATE_TEST_SUITE_P(
    Table, TambrookIndexBuild,
    ::testing::Values(IndexCase{"old numbers kept, the new record gets the largest plus 1",
                                {A, B, C, N},
                                {{C, 0}, {A, 2}, {B, 1}},
                                3,
                                {{C, 0}, {A, 2}, {B, 1}, {N, 3}}},
                      IndexCase{"largest plus 1 even where it is not the record's place",
                                {A, B, C, N},
                                {{A, 0}, {B, 1}},
                                3,
                                {{C, 2}, {A, 0}, {B, 1}, {N, 2}}},
                      IndexCase{"no old index: every record numbered by its place",
                                {A, B, C, N},
                                {},
                                3,
                                {{C, 2}, {A, 0}, {B, 1}, {N, 3}}},
                      IndexCase{"entries at or behind the end of the old file are stale",
                                {A, B, C, N},
                                {{A, 1}, {N, 3}, {C, 9}, {B, 0}},
                                3,
                                {{C, 2}, {A, 1}, {B, 0}, {N, 2}}},
                      IndexCase{"only stale entries: numbered by place",
                                {A, B, C, N},
                                {{A, 7}, {B, 8}},
                                3,
                                {{C, 2}, {A, 0}, {B, 1}, {N, 3}}},
                      IndexCase{"the first old entry of an address wins",
                                {A, B, N},
                                {{A, 1}, {A, 0}, {B, 1}},
                                2,
                                {{A, 1}, {B, 1}, {N, 2}}},
                      IndexCase{"the first old entry wins also in an index out of order",
                                {A, B, N},
                                {{B, 1}, {A, 0}, {B, 0}},
                                2,
                                {{A, 0}, {B, 1}, {N, 2}}},
                      IndexCase{"a point added twice keeps its old number, file order among equals",
                                {A, B, N, N},
                                {{A, 0}, {B, 1}, {N, 2}},
                                3,
                                {{A, 0}, {B, 1}, {N, 2}, {N, 2}}},
                      IndexCase{"numeric order in every part, not text or byte order",
                                {{1, 2, 3, 10},
                                 {1, 2, 3, 9},
                                 {2, 1, 1, 0},
                                 {1, 65535, 1, 0},
                                 {1, 2, 256, 0},
                                 {1, 2, 1, 0},
                                 {0, 0, 0, 0}},
                                {},
                                6,
                                {{{0, 0, 0, 0}, 6},
                                 {{1, 2, 1, 0}, 5},
                                 {{1, 2, 3, 9}, 1},
                                 {{1, 2, 3, 10}, 0},
                                 {{1, 2, 256, 0}, 4},
                                 {{1, 65535, 1, 0}, 3},
                                 {{2, 1, 1, 0}, 2}}}));

TEST(TambrookNodeFileScan, FindsTheFirstDefaultAndEveryAddress) {
    support::TempDir dir;
    const std::string second = node_record(B, "Second", "pw2", 2);
    std::string bytes = node_record(A, "First", "pw1", 1) + second;
    for (int i = 0; i < 400; ++i)  // across several read blocks
        bytes += node_record({3, 3, static_cast<std::uint16_t>(i), 0}, "", "", 5);
    bytes += node_record(B, "Later", "pw3", 7);
    dir.write("NODEFILE.FIX", bytes);
    platform::File f;
    ASSERT_TRUE(platform::File::open((dir / "NODEFILE.FIX").string(), platform::kRead, &f).ok());
    NodeFileScan scan;
    ASSERT_TRUE(scan_node_file(f, 403, B, &scan).ok());
    ASSERT_EQ(scan.addresses.size(), 403u);
    EXPECT_EQ(scan.addresses[0], A);
    EXPECT_EQ(scan.addresses[401], (Address{3, 3, 399, 0}));
    EXPECT_EQ(scan.addresses[402], B);
    ASSERT_TRUE(scan.default_record.has_value());
    EXPECT_TRUE(same_bytes(*scan.default_record, second));

    // a file shorter than the records asked for is an error, not a shorter scan
    EXPECT_FALSE(scan_node_file(f, 404, B, &scan).ok());
}

}  // namespace
}  // namespace tambrook
