// What the tests rely on when they build the record a program must make: a record built
// again from the same seed with other fields differs from the first only inside those
// fields, and the files stand in the order their products keep.

#include "examples/generator/fixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/support.h"

namespace {

using namespace fixtures;

// The offsets at which two records of one size differ, outside the given fields.
std::vector<std::size_t> outside(const std::string& a, const std::string& b,
                                 const std::vector<std::pair<std::size_t, std::size_t>>& fields) {
    std::vector<std::size_t> stray;
    if (a.size() != b.size()) return {a.size()};
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] == b[k]) continue;
        bool inside = false;
        for (const auto& [at, width] : fields) inside |= k >= at && k < at + width;
        if (!inside) stray.push_back(k);
    }
    return stray;
}

const Address kOld{2, 2448, 1000, 1};
const Address kNew{2, 2448, 1000, 17};

TEST(Records, AnotherAddressNameAndPasswordsChangeOnlyTheirFields) {
    {
        SCOPED_TRACE("FastEcho");
        fastecho::Config c;
        fastecho::Node n{kOld, {}, "Anna Berger", "PKT1", "FIX1", {0, 3}, 7};
        fastecho::Node m{kNew,   {}, "Eva Beispiel Mit Langem Namen 36 Zei", "PKT456789", "FIX",
                         {0, 3}, 7};
        const std::string a = fastecho::node_record(c, n), b = fastecho::node_record(c, m);
        EXPECT_EQ(a.size(), 95u + 128u);
        EXPECT_EQ(outside(a, b, {{0, 16}, {27, 18}, {59, 36}}), std::vector<std::size_t>{});
        EXPECT_EQ(b.substr(27, 9), "PKT456789");  // as wide as the field: no NUL
    }
    {
        SCOPED_TRACE("FMail");
        fmail::NodeFile f;
        const std::string a = fmail::record(f, {kOld, "Anna", "PW1", {}, 9});
        const std::string b = fmail::record(f, {kNew, "Eva", "LONGERPASSWORD", {}, 9});
        EXPECT_EQ(a.size(), 256u);
        EXPECT_EQ(outside(a, b, {{4, 8}, {32, 63}}), std::vector<std::size_t>{});
        EXPECT_EQ(b.substr(86, 9), std::string("LONGERPA\0", 9));
    }
    {
        SCOPED_TRACE("Allfix: only the length byte and the characters");
        const std::string a = allfix::record({kOld, "Anna Berger", "LONGPASSWORD", {}, 5});
        const std::string b = allfix::record({kNew, "Eva", "PW", {}, 5});
        EXPECT_EQ(outside(a, b, {{0, 8}, {8, 1 + 11}, {44, 1 + 12}, {111, 1 + 12}}),
                  std::vector<std::size_t>{});
    }
    {
        SCOPED_TRACE("FileScan");
        filescan::Link l;
        l.name = "Anna";
        l.address = kOld;
        l.addresses = {kOld};
        l.password = "PW1";
        l.echoes = {"ECHO"};
        l.seed = 3;
        filescan::Link m = l;
        m.name = "Eva";
        m.password = "PW2PW2";
        m.comment = "Created by Brennick v2.01";
        const std::string a = filescan::link_record(l, filescan::k160);
        const std::string b = filescan::link_record(m, filescan::k160);
        EXPECT_EQ(outside(a, b, {{0, 36}, {308, 9}, {317, 60}}), std::vector<std::size_t>{});
    }
    {
        SCOPED_TRACE("IMail");
        imail::Link l;
        l.address = kOld;
        l.name = "Anna";
        l.seed = 4;
        imail::Link m = l;
        m.address = kNew;
        m.name = "Eva";
        m.arealink_password = "AREA";
        m.packet_password = "PKT";
        m.tic_password = "TIC";
        EXPECT_EQ(outside(imail::link_record(l), imail::link_record(m),
                          {{1, 8}, {9, 37}, {46, 21}, {67, 9}, {294, 8}, {672, 21}}),
                  std::vector<std::size_t>{});
    }
}

TEST(Files, StandInTheOrderTheirProductsKeep) {
    // FMail keeps its node file sorted by address, whatever order the records are given in
    fmail::NodeFile f;
    f.records = {{{2, 240, 5, 7}, "C", "P", {}, 1},
                 {{1, 999, 9, 0}, "A", "P", {}, 2},
                 {{2, 240, 5, 2}, "B", "P", {}, 3}};
    const std::string nod = fmail::build(f);
    ASSERT_EQ(nod.size(), 50u + 3 * 256u);
    EXPECT_EQ(support::get_u16(nod, 46), 3);
    EXPECT_EQ(support::get_u16(nod, 48), 256);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(nod.substr(50 + k * 256 + 32, 1), std::string(1, static_cast<char>('A' + k)));

    // Allfix's index: sorted by address, each entry naming the record's position
    const std::vector<allfix::Record> records = {{{2, 240, 5, 9}, "X", "P", {}, 1},
                                                 {{2, 240, 5, 1}, "Y", "P", {}, 2},
                                                 {{1, 1, 1, 0}, "Z", "P", {}, 3}};
    const auto index = allfix::index_of(records);
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index[0].number, 2);
    EXPECT_EQ(index[1].number, 1);
    EXPECT_EQ(index[2].number, 0);
    EXPECT_EQ(allfix::index_file(index).substr(0, 10),
              support::Bytes().addr(1, 1, 1, 0).u16(2).str());
}

}  // namespace
