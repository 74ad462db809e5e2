/*
 * Checks the bytes TAMBROOK puts into its node file and index, and how it finds records again.
 * Point records are made from a template record and compared byte for byte with records assembled
 * by offset. Index entries are built from addresses in file order, then encoded and parsed back.
 * The last test scans a node file on disk for two wanted addresses while collecting the address of
 * every record.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "node_index.h"
#include "nodefile.h"
#include "platform/file.h"
#include "tests/run_fixtures.h"
#include "tests/support/support.h"

namespace tambrook {
namespace {

using support::Bytes;
using testing::index_entry;
using testing::node_record;
using testing::same_bytes;

const Address kNew{1, 234, 56, 7};

TEST(TambrookPointRecord, ShortValuesKeepTheTemplateBytesBehindThem) {
    // The template's name and password are longer than the new ones, so their tails must survive:
    // behind "Al" the record still holds "fault Point Name". Only the count byte tells where the
    // new value ends.
    const std::string tmpl =
        node_record({2, 240, 5, 1}, "Default Point Name", "DefaultPassword", 3);
    // The offsets follow the 388-byte record: address at 0, name count at 8 with 35 bytes of text,
    // password count at 44 with 20 bytes, 46 other bytes from 65, second password count at 111,
    // and the rest from 132. "Al" fills 9 and 10, so the template resumes at 11 and runs for 33
    // bytes up to 43. In the same way "pw" fills 45 and 46, and then 112 and 113.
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
    // The count bytes must hold the cut lengths, 35 and 20, not the 40 and 25 given. A larger
    // count would claim bytes of the next field as text. With both fields full, no template byte
    // remains inside them.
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
    EXPECT_EQ(record_text(want, kNameAt, kNameMax), name40.substr(0, 35));
    EXPECT_EQ(record_text(want, kSecondPasswordAt, kPasswordMax), pw25.substr(0, 20));
    // exactly full fields are not cut
    const std::string full =
        make_point_record(tmpl, kNew, name40.substr(0, 35), pw25.substr(0, 20));
    // Values of exactly 35 and 20 characters give the same record as the longer ones, which pins
    // the limit against an off-by-one cut.
    EXPECT_TRUE(same_bytes(full, want));
}

TEST(TambrookIndexFile, CompleteEntriesOnlyAndLittleEndian) {
    // 256 and 258 have two different bytes each, so a swapped byte order shows: 258 is stored as
    // 02 01 and would read as 513 the other way round.
    const std::string two =
        Bytes().raw(index_entry({1, 256, 2, 3}, 258)).raw(index_entry({65535, 0, 1, 0}, 0));
    const std::vector<IndexEntry> want{{{1, 256, 2, 3}, 258}, {{65535, 0, 1, 0}, 0}};
    EXPECT_EQ(parse_index(two), want);
    EXPECT_EQ(parse_index(two + "\x01\x02\x03\x04\x05"), want);  // damaged tail
    EXPECT_TRUE(parse_index("").empty());
    // Nine bytes are one short of a 10-byte entry, so nothing is read from them.
    EXPECT_TRUE(parse_index("123456789").empty());
    EXPECT_TRUE(same_bytes(encode_index(want), two));
}

// One node file given as its addresses in file order, and the index it must produce. A record's
// position in the first list is the number its entry carries in the second.
struct IndexCase {
    const char* what;
    std::vector<Address> records;  // file order
    std::vector<IndexEntry> want;
};

void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.what;
}

class TambrookIndexBuild : public ::testing::TestWithParam<IndexCase> {};

TEST_P(TambrookIndexBuild, NumbersAndOrder) {
    const IndexCase& c = GetParam();
    // Comparing the encoded bytes checks addresses, numbers and the order of entries at once.
    // Order matters for equal addresses too: the point at places 1 and 3 must appear as 1, then 3.
    EXPECT_EQ(encode_index(build_index(c.records)), encode_index(c.want)) << c.what;
}

// A and B differ only in their point, and C has the lowest zone, so C sorts first wherever it
// stands in the file.
const Address A{2, 240, 5, 0}, B{2, 240, 5, 1}, C{1, 234, 56, 0}, N{2, 240, 5, 3};

// Allfix seeks number x 388: every record's number is its place in the file.
INSTANTIATE_TEST_SUITE_P(
    Table, TambrookIndexBuild,
    ::testing::Values(IndexCase{"every record numbered by its place, sorted by address",
                                {A, B, C, N},
                                {{C, 2}, {A, 0}, {B, 1}, {N, 3}}},
                      IndexCase{"a point added twice: two entries, two numbers, file order",
                                {A, N, B, N},
                                {{A, 0}, {B, 2}, {N, 1}, {N, 3}}},
                      IndexCase{
                          "a node file in address order", {C, A, B}, {{C, 0}, {A, 1}, {B, 2}}},
                      IndexCase{"no records", {}, {}},
                      IndexCase{"numeric order in every part, not text or byte order",
                                {{1, 2, 3, 10},
                                 {1, 2, 3, 9},
                                 {2, 1, 1, 0},
                                 {1, 65535, 1, 0},
                                 {1, 2, 256, 0},
                                 {1, 2, 1, 0},
                                 {0, 0, 0, 0}},
                                {{{0, 0, 0, 0}, 6},
                                 {{1, 2, 1, 0}, 5},
                                 {{1, 2, 3, 9}, 1},
                                 {{1, 2, 3, 10}, 0},
                                 {{1, 2, 256, 0}, 4},
                                 {{1, 65535, 1, 0}, 3},
                                 {{2, 1, 1, 0}, 2}}}));

// The largest node file has 65,536 records: numbers 0 to 65535, each once.
TEST(TambrookIndexLimit, EveryNumberOnceUpToTheLimit) {
    // The node falls from 65535 to 0 while the zone cycles from 7 down to 1, so no address repeats
    // and the file is far from sorted order. A number that merely counted the sorted entries would
    // fail below.
    std::vector<Address> records;
    for (std::uint32_t i = 0; i < kMaxRecords; ++i)
        records.push_back(
            {static_cast<std::uint16_t>(7 - i % 7), 1, static_cast<std::uint16_t>(65535 - i), 0});
    const std::vector<IndexEntry> index = build_index(records);
    ASSERT_EQ(index.size(), kMaxRecords);
    // As many entries as records, with no number seen twice, means each number from 0 to 65535 is
    // used exactly once.
    std::vector<bool> seen(kMaxRecords);
    for (std::size_t i = 0; i < index.size(); ++i) {
        ASSERT_FALSE(seen[index[i].number]) << index[i].number;
        seen[index[i].number] = true;
        // The number must lead back to a record with the entry's own address, since being unique
        // does not make it right.
        ASSERT_EQ(records[index[i].number], index[i].address);
        if (i > 0) {
            ASSERT_LE(index[i - 1].address, index[i].address);
        }
    }
}

// The file holds 403 records: A at 0, B at 1, the 400 fillers at 2 to 401, and B again at 402.
// Filler i stands at place i + 2, so node 300 is expected at 302.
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
    const Address later{3, 3, 300, 0};
    ASSERT_TRUE(scan_node_file(f, 403, B, later, &scan).ok());
    ASSERT_EQ(scan.addresses.size(), 403u);
    EXPECT_EQ(scan.addresses[0], A);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(scan.addresses[401], (Address{3, 3, 399, 0}));
    EXPECT_EQ(scan.addresses[402], B);
    ASSERT_TRUE(scan.default_record.has_value());
    // The address is also at 402, but the first record carrying it is the one that counts, so both
    // place and contents must come from record 1.
    EXPECT_EQ(scan.default_at, 1u);
    EXPECT_TRUE(same_bytes(*scan.default_record, second));
    // the point's record, in a later read block
    ASSERT_TRUE(scan.point_record.has_value());
    EXPECT_EQ(scan.point_at, 302u);
    EXPECT_TRUE(same_bytes(*scan.point_record, bytes.substr(302 * kRecordSize, kRecordSize)));
    // The same scan object is used again on purpose: when neither address is in the file, the
    // results of the earlier scan must be cleared and not left standing.
    ASSERT_TRUE(scan_node_file(f, 403, {9, 9, 9, 9}, {9, 9, 9, 8}, &scan).ok());
    EXPECT_FALSE(scan.default_at || scan.default_record || scan.point_at || scan.point_record);

    // a file shorter than the records asked for is an error, not a shorter scan
    EXPECT_FALSE(scan_node_file(f, 404, B, later, &scan).ok());
}

}  // namespace
}  // namespace tambrook
