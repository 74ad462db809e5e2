// What the tests of TAMBROOK share: node records and index entries from the product-fixture
// library, a byte comparison that names the record, and for the end-to-end tests a small
// node file, its control file, the record the run must make, and running the built program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "address.h"
#include "examples/generator/fixtures.h"
#include "node_index.h"
#include "nodefile.h"
#include "tests/support/support.h"

namespace tambrook::testing {

inline fixtures::Address fixture_address(const Address& a) {
    return {a.zone, a.net, a.node, a.point};
}

// A 388-byte node record as Allfix writes it; the bytes that are not its fields follow a
// pattern of `seed`, so a byte that is not carried over from the template shows.
inline std::string node_record(const Address& a, const std::string& name,
                               const std::string& password, std::uint32_t seed) {
    return fixtures::allfix::record({fixture_address(a), name, password, std::nullopt, seed});
}

inline std::string index_entry(const Address& a, std::uint16_t number) {
    return fixtures::allfix::index_entry({fixture_address(a), number});
}

// Binary contents compared with a short report: the first differing byte and the sizes.
inline ::testing::AssertionResult same_bytes(std::string_view got, std::string_view want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < std::min(got.size(), want.size()) && got[at] == want[at]) ++at;
    return ::testing::AssertionFailure()
           << "bytes differ at offset " << at << " (record " << at / 388 << ", byte " << at % 388
           << "; entry " << at / 10 << "); sizes " << got.size() << " and " << want.size();
}

}  // namespace tambrook::testing

namespace tambrook::testing::run {

using support::Bytes;
using support::TempDir;

inline const Address kFirst{2, 240, 5, 0};
inline const Address kDefault{2, 240, 5, 1};
inline const Address kThird{1, 234, 56, 0};
inline const Address kNew{1, 234, 56, 7};

inline const std::string kName40 = "Erster Point mit einem sehr langen Namen";  // 40 characters
inline const std::string kPassword20 = "GeheimGeheimGeheimGe";                  // a full field

// The three-record node file whose second record is the default point, and its index.
struct ThreeRecords {
    std::string r0 = node_record(kFirst, "Boss", "BossPw", 10);
    std::string r1 = node_record(kDefault, "Default", "DefPw", 20);
    std::string r2 = node_record(kThird, "Other", "OtherPw", 30);
    std::string fix() const { return r0 + r1 + r2; }
    // sorted by address; numbers that are not the records' places
    std::string idx() const {
        return index_entry(kThird, 0) + index_entry(kFirst, 2) + index_entry(kDefault, 1);
    }
    // NODEFILE.FIX and NODEFILE.IDX of these records in `dir`
    void lay_out(const support::TempDir& dir) const {
        dir.write("NODEFILE.FIX", fix());
        dir.write("NODEFILE.IDX", idx());
    }
};

inline std::string control(const std::string& nodefile_line,
                           const std::string& point = "1:234/56.7@fidonet",
                           const std::string& deflt = "2:240/5.1") {
    return nodefile_line + "\r\nNAME=" + kName40 + "\r\nPOINTNUMMER=" + point +
           "\r\nPASSWORT=" + kPassword20 + "\r\nDEFAULT_POINT=" + deflt + "\r\n";
}

// The record the default point's record turns into, from its fields.
inline std::string new_record(const std::string& tmpl, const Address& a) {
    return Bytes()
        .addr(a.zone, a.net, a.node, a.point)
        .u8(35)
        .raw(kName40.substr(0, 35))
        .u8(20)
        .raw(kPassword20)
        .raw(tmpl.substr(65, 46))
        .u8(20)
        .raw(kPassword20)
        .raw(tmpl.substr(132));
}

inline support::RunResult tambrook(const TempDir& dir, std::vector<std::string> args = {"T.CFG"}) {
    support::RunOptions o;
    o.cwd = dir.path();
    o.unset_env = {"QUILDAR_DRYRUN", "QUILDAR_IDEMPOTENT"};
    return support::run(support::program("tambrook"), args, o);
}

// Every entry names a record that carries its address; entries ascend by address.
inline void expect_index_matches(const std::string& fix, const std::string& idx) {
    ASSERT_EQ(idx.size() % kEntrySize, 0u);
    std::vector<IndexEntry> entries = parse_index(idx);
    EXPECT_EQ(entries.size(), fix.size() / kRecordSize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IndexEntry& e = entries[i];
        ASSERT_LT(std::size_t{e.number} * kRecordSize, fix.size()) << "entry " << i;
        EXPECT_EQ(record_address(std::string_view(fix).substr(e.number * kRecordSize, kRecordSize)),
                  e.address)
            << "entry " << i;
        if (i > 0) {
            EXPECT_LE(entries[i - 1].address, e.address) << "entry " << i;
        }
    }
}

// Runs TAMBROOK with extra environment variables (QUILDAR_DRYRUN and QUILDAR_IDEMPOTENT are
// unset otherwise).
inline support::RunResult tambrook_env(const TempDir& dir, std::vector<std::string> args,
                                       std::vector<std::pair<std::string, std::string>> env,
                                       bool utf8 = false) {
    support::RunOptions o;
    o.cwd = dir.path();
    o.env = std::move(env);
    o.unset_env = {"QUILDAR_DRYRUN", "QUILDAR_IDEMPOTENT"};
    if (utf8) {
        o.c_locale = false;
        o.env.emplace_back("LANG", "C.UTF-8");
        o.env.emplace_back("LC_ALL", "C.UTF-8");
    }
    return support::run(support::program("tambrook"), args, o);
}

}  // namespace tambrook::testing::run
