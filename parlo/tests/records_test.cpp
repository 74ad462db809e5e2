/*
 * Compares, byte for byte, what the program would write with blocks laid out by hand. A command
 * line parsed into LinkValues goes together with an IMAIL.CFG block into a fresh record, or over a
 * copy of a default node's record. NodeScanner takes the old node file record by record and ends
 * in a NodePlan, and apply_plan turns the old file and the plan into the new file, here in memory.
 * The fixture library supplies the input blocks. Other tests cover the configuration's fields, the
 * log line and the text shown for an existing entry.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "command_line.h"
#include "entry_view.h"
#include "examples/generator/fixtures.h"
#include "imail_config.h"
#include "link_record.h"
#include "memory_stream.h"
#include "node_file.h"
#include "run_log.h"
#include "tests/support/support.h"

namespace parlo {
namespace {

using support::Bytes;
namespace imail = fixtures::imail;

// Overwrites as many bytes as are given and leaves the block's length alone, provided they fit;
// bytes reaching past the end would make it longer.
void place(std::string* block, std::size_t offset, const std::string& bytes) {
    block->replace(offset, bytes.size(), bytes);
}

// An IMAIL.CFG block with a distinct value in every field a link record takes over.
std::string config_block() {
    imail::Settings s;
    s.version = 7;
    s.version2 = 2;
    s.at10743 = 0x11;
    s.at10757 = 0x22;
    s.at10758 = 0x33;
    s.at10763 = 0x4455;
    s.at10773 = 0x6677;
    s.at12400 = 0x88;
    // zone table: entry 0 lists 1; entry 1 lists 3, ends, then a stray 2; entry 2 lists 4, 2;
    // entry 49 is full and ends with 77
    s.zones.assign(50, {});
    s.zones[0] = {1};
    s.zones[1] = {3, 0, 2};
    s.zones[2] = {4, 2};
    for (std::uint16_t j = 0; j < 9; ++j)
        s.zones[49].push_back(static_cast<std::uint16_t>(100 + j));
    // With the nine zones 100 to 108 this is the tenth, which fills the entry: no zero ends the
    // list, and a reader has to stop by count.
    s.zones[49].push_back(77);
    return imail::config_file(s);
}

// IMAIL.CFG of this version; everything else as the library's setup writes it.
std::string config_of_version(std::uint8_t version, std::uint8_t sub) {
    imail::Settings s;
    s.version = version;
    s.version2 = sub;
    return imail::config_file(s);
}

// Where two records first differ, for a readable failure.
std::string first_difference(std::string_view got, std::string_view want) {
    // Sizes are compared first, because the loop below indexes both views by the length of got.
    if (got.size() != want.size()) return "size " + std::to_string(got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            return "offset " + std::to_string(i) + ": got " +
                   std::to_string(static_cast<std::uint8_t>(got[i])) + ", want " +
                   std::to_string(static_cast<std::uint8_t>(want[i]));
        }
    }
    return "";
}

std::string bytes_of(const LinkRecord& r) {
    return std::string(r.begin(), r.end());
}

// Parses as an add, so /A, /N and /PA must be among the arguments. A function that returns a value
// cannot use ASSERT_TRUE, so a failed parse is reported and the caller goes on.
LinkValues values_for(std::vector<std::string> args) {
    LinkValues v;
    EXPECT_TRUE(parse_command_line(args, &v));
    return v;
}

TEST(ParloImailConfig, VersionBytes) {
    struct Case {
        std::uint8_t version, sub;
        bool ok;
    };
    // Both bytes must match. The swapped pair 2, 7 shows that each is read from its own place.
    for (Case c : {Case{7, 2, true}, Case{6, 2, false}, Case{7, 3, false}, Case{0, 0, false},
                   Case{2, 7, false}}) {
        EXPECT_EQ(ImailConfig(config_of_version(c.version, c.sub)).version_ok(), c.ok)
            << int(c.version) << "/" << int(c.sub);
    }
}

TEST(ParloImailConfig, SemaphoreDirectory) {
    imail::Settings s;
    EXPECT_EQ(ImailConfig(imail::config_file(s)).semaphore_dir(), "");
    s.semaphore_dir = "C:\\IMAIL\\SEM";
    EXPECT_EQ(ImailConfig(imail::config_file(s)).semaphore_dir(), "C:\\IMAIL\\SEM");
    s.semaphore_dir = std::string(80, 's');  // a full field has no zero byte
    // The reader has to stop at the field's 80 bytes here and not run on into what follows.
    EXPECT_EQ(ImailConfig(imail::config_file(s)).semaphore_dir(), std::string(80, 's'));
}

TEST(ParloImailConfig, ZoneIndex) {
    const ImailConfig config(config_block());
    struct Case {
        std::uint16_t zone;
        std::uint8_t index;
    };
    // 2 stands behind the end of entry 1's list, so entry 2 is the first to hold it
    for (Case c : {Case{1, 0}, Case{3, 1}, Case{2, 2}, Case{4, 2}, Case{77, 49}, Case{108, 49},
                   Case{9, 0}}) {
        // The first entry that holds the zone counts. 77 sits in the last place of a full list,
        // and zone 9, which is in no entry, gives 0, the same answer as zone 1 in entry 0.
        EXPECT_EQ(config.zone_index(c.zone), c.index) << c.zone;
    }
}

TEST(ParloLinkRecord, FreshRecordByteByByte) {
    const ImailConfig config(config_block());
    const LinkValues v = values_for({"/A2:345/6.7", "/NFirst_Point", "/PAarea", "/PPpkt", "/PTtic",
                                     "/S500", "/GM1-3,33", "/GF255"});
    const std::uint32_t created = 0x2B8CA8E1;

    Bytes want;
    // The numbers at the side are offsets in the record, and long zero runs are written as end
    // minus start: after the time at 114 come 118 to 293, then the address again at 294. Groups
    // 1-3 are bits 1 to 3 of the first word (0x0E), 33 is bit 1 of the second, and 255 is the top
    // bit of the last.
    want.u8(0)                      // 0: not the end mark
        .addr(2, 345, 6, 7)         // 1
        .padded("First Point", 37)  // 9
        .padded("AREA", 21)         // 46
        .padded("PKT", 9)           // 67
        .padded("IMAIL", 11)        // 76
        .u8(0x06)
        .u8(0x18)
        .u8(0x22)            // 87..89
        .zeros(2)            // 90, 91
        .u8(0x11)            // 92: cfg 10743
        .zeros(3)            // 93..95
        .u8(1)               // 96
        .u8(2)               // 97: zone 2 is in entry 2
        .u8(0x33)            // 98: cfg 10758
        .u8(0x22)            // 99: cfg 10757
        .zeros(2)            // 100, 101
        .u16(500)            // 102: security
        .u16(0x6677)         // 104: cfg 10773
        .u16(0x4455)         // 106: cfg 10763
        .zeros(4)            // 108..111
        .u16(1)              // 112
        .u32(created)        // 114
        .zeros(294 - 118)    //
        .addr(2, 345, 6, 7)  // 294: the address again
        .u32(0x0000000E)
        .u32(0x00000002)
        .zeros(24)         // 302: mail groups 1-3 and 33
        .zeros(398 - 334)  //
        .zeros(28)
        .u32(0x80000000)      // 398: file group 255
        .zeros(671 - 430)     //
        .u8(0x88)             // 671: cfg 12400
        .padded("TIC", 21)    // 672
        .zeros(700 - 693)     //
        .padded("IFILE", 11)  // 700
        .zeros(1024 - 711);
    ASSERT_EQ(want.size(), kRecordSize);
    std::string got = bytes_of(fresh_record(v, config, created));
    EXPECT_EQ(first_difference(got, want.str()), "");
}

TEST(ParloLinkRecord, FreshRecordWithoutOptionalSwitches) {
    const ImailConfig config(config_block());
    const LinkValues v = values_for({"/A9:1/1", "/NX", "/PAarea"});
    std::string got = bytes_of(fresh_record(v, config, 0));
    EXPECT_EQ(support::get_u16(got, 102), 0);               // no /S: security 0
    EXPECT_EQ(got.substr(302, 32), std::string(32, '\0'));  // no groups
    EXPECT_EQ(got.substr(398, 32), std::string(32, '\0'));
    EXPECT_EQ(got[97], 0);  // zone 9 is in no entry
    // Without /PP and /PT both fields are filled from the arealink password, with 9 and 21 bytes.
    EXPECT_EQ(got.substr(67, 9), Bytes().padded("AREA", 9).str());
    EXPECT_EQ(got.substr(672, 21), Bytes().padded("AREA", 21).str());
}

// A default node's record with a value in every field, and a first byte that is neither 0 nor
// the end mark (a copy keeps it).
std::string template_record() {
    imail::Link l;
    l.address = {1, 234, 5, 0};
    l.name = "Default Node";
    l.arealink_password = "DEFAREA";
    l.packet_password = "DEFPKT";
    l.tic_password = "DEFTIC";
    l.security = 33;
    l.mail_groups = {1, 9, 200};
    l.file_groups = {4, 5};
    // The seed fills the bytes outside the named fields with a pattern, so that a copy which drops
    // or clears one of them is noticed.
    l.seed = 3;
    return fixtures::patched(imail::link_record(l), {{0, "\x01"}});
}

TEST(ParloLinkRecord, CopiedRecordKeepsWhatTheCommandLineDoesNotGive) {
    const std::string tmpl = template_record();
    const auto* tmpl_bytes = reinterpret_cast<const std::uint8_t*>(tmpl.data());

    struct Case {
        std::vector<std::string> extra;
        bool security, mail, file;
    };
    const Case cases[] = {
        {{}, false, false, false},
        {{"/S77", "/GM2", "/GF"}, true, true, true},  // an empty /GF still replaces the map
        {{"/GF40"}, false, false, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"/A2:345/6.7", "/NNew_Link", "/PAarea", "/PTtic"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const LinkValues v = values_for(args);

        // Starting from the template makes the bytes not placed below an expectation as well, the
        // first byte included.
        std::string want = tmpl;
        place(&want, 1, Bytes().addr(2, 345, 6, 7));
        place(&want, 9, Bytes().padded("New Link", 37));
        place(&want, 46, Bytes().padded("AREA", 21));
        // No /PP is given, so the PKT password comes from /PAarea and not from the template's
        // DEFPKT.
        place(&want, 67, Bytes().padded("AREA", 9));
        place(&want, 672, Bytes().padded("TIC", 21));
        if (c.security) place(&want, 102, Bytes().u16(77));
        // Group 2 is bit 2, value 4. The template's groups 1, 9 and 200 must be gone, because a
        // given list replaces the map and does not add to it.
        if (c.mail) place(&want, 302, Bytes().u32(0x4).zeros(28));
        if (c.file) {
            // One extra switch means the /GF40 case: group 40 is bit 8 of the second word, 0x100.
            // Otherwise it is the empty /GF, which clears all 32 bytes.
            place(&want, 398,
                  c.extra.size() == 1 ? Bytes().u32(0).u32(0x100).zeros(24) : Bytes().zeros(32));
        }
        std::string got = bytes_of(copied_record(v, tmpl_bytes));
        EXPECT_EQ(first_difference(got, want), "") << c.extra.size();
        // the zone index, the creation time and the second address stay the template's
        EXPECT_EQ(got[97], tmpl[97]);
        EXPECT_EQ(got.substr(114, 4), tmpl.substr(114, 4));
        EXPECT_EQ(got.substr(294, 8), tmpl.substr(294, 8));
    }
}

TEST(ParloLog, LineFormat) {
    auto tm_of = [](int mday, int mon, int hour, int min, int sec) {
        std::tm t{};
        t.tm_mday = mday;
        t.tm_mon = mon;
        t.tm_hour = hour;
        t.tm_min = min;
        t.tm_sec = sec;
        // Years count from 1900, so this is 2023, which does not appear in the line. That year has
        // no 29 February: the line is made from the fields as they are, without a look at the
        // calendar.
        t.tm_year = 123;
        return t;
    };
    struct Case {
        char mark;
        std::tm when;
        std::string text;
        std::string line;
    };
    // The mark is followed by one blank, then day, month name, time with two digits for each part,
    // PRLO and the text. Blanks at either end of the text stay, and the line ends with CR LF.
    const Case cases[] = {
        {'+', tm_of(5, 11, 21, 9, 3), "begin, PARLO 1.0.3; ",
         "+ 05 Dec 21:09:03 PRLO begin, PARLO 1.0.3; \r\n"},
        {' ', tm_of(1, 0, 0, 0, 0), "  Name: First Point",
         "  01 Jan 00:00:00 PRLO   Name: First Point\r\n"},
        {'?', tm_of(31, 6, 9, 5, 59), "duplicate AKA - no link added",
         "? 31 Jul 09:05:59 PRLO duplicate AKA - no link added\r\n"},
        {'!', tm_of(29, 1, 23, 59, 7), "NODES.DAT not found!",
         "! 29 Feb 23:59:07 PRLO NODES.DAT not found!\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_log_line(c.mark, c.when, c.text), c.line);
}

// A link record; the bytes that are not its fields follow a pattern of `seed`.
std::string node_record(const fixtures::Address& a, std::uint32_t seed) {
    imail::Link l;
    l.address = a;
    l.seed = seed;
    return imail::link_record(l);
}

TEST(ParloNodeFile, PlanAndStreamForEveryCase) {
    using Outcome = NodePlan::Outcome;
    const std::string head = imail::header(9);
    const std::string a = node_record({1, 1, 1, 0}, 1), b = node_record({1, 1, 2, 0}, 2),
                      c = node_record({1, 1, 3, 0}, 3), b2 = node_record({1, 1, 2, 0}, 4);
    // This record has the new link's address but gets the end mark below, so it must not count as
    // a duplicate; nor may dup, which stands behind it in the end mark case.
    std::string end = node_record({2, 345, 6, 7}, 5);
    end[0] = static_cast<char>(kEndMark);
    const std::string dup = node_record({2, 345, 6, 7}, 6);

    const LinkValues fresh_values = values_for({"/A2:345/6.7", "/NNew", "/PAx"});
    const LinkValues dn_values = values_for({"/A2:345/6.7", "/NNew", "/PAx", "/DN1:1/2"});
    // Parsed here and not by values_for, since a command line with the address alone is refused
    // for an add.
    LinkValues remove_values;
    ASSERT_TRUE(parse_command_line({"/A1:1/2"}, &remove_values, Mode::kRemove));
    const LinkRecord fresh = fresh_record(fresh_values, ImailConfig(config_block()), 0);
    const std::string fresh_bytes = bytes_of(fresh);
    auto copy_of = [&](const std::string& tmpl) {
        return bytes_of(
            copied_record(dn_values, reinterpret_cast<const std::uint8_t*>(tmpl.data())));
    };

    struct Case {
        const char* label;
        const LinkValues& values;
        Mode mode;
        std::string file;
        Outcome outcome;
        std::string want;  // the new file, when ready
    };
    // A fresh record goes right behind the header. With /DN a copy goes in front of each record
    // that matches, and a removal leaves out each that matches. From the end mark on nothing is
    // carried over: the marked record, dup and tail are gone from the result.
    const Case cases[] = {
        {"fresh first", fresh_values, Mode::kAdd, head + a + b, Outcome::kReady,
         head + fresh_bytes + a + b},
        {"header only", fresh_values, Mode::kAdd, head, Outcome::kReady, head + fresh_bytes},
        {"copy in front", dn_values, Mode::kAdd, head + a + b + c, Outcome::kReady,
         head + a + copy_of(b) + b + c},
        {"a copy of each", dn_values, Mode::kAdd, head + b + a + b2, Outcome::kReady,
         head + copy_of(b) + b + a + copy_of(b2) + b2},
        // nothing to copy: an add that added nothing would pass for a success
        {"no template", dn_values, Mode::kAdd, head + a + c, Outcome::kNoDefaultNode, ""},
        {"duplicate", dn_values, Mode::kAdd, head + b + a + dup, Outcome::kDuplicate, ""},
        {"end mark", fresh_values, Mode::kAdd, head + a + end + dup + "tail", Outcome::kReady,
         head + fresh_bytes + a},
        {"partial", fresh_values, Mode::kAdd, head + a + "xyz", Outcome::kPartialRecord, ""},
        {"short header", fresh_values, Mode::kAdd, head.substr(0, 1000), Outcome::kShortHeader, ""},
        {"empty", remove_values, Mode::kRemove, "", Outcome::kShortHeader, ""},
        {"remove", remove_values, Mode::kRemove, head + a + b + c, Outcome::kReady, head + a + c},
        {"remove each", remove_values, Mode::kRemove, head + b + a + b2 + c, Outcome::kReady,
         head + a + c},
        {"remove the last", remove_values, Mode::kRemove, head + a + b, Outcome::kReady, head + a},
        {"not there", remove_values, Mode::kRemove, head + a + c, Outcome::kNotFound, ""},
        {"behind the end mark", remove_values, Mode::kRemove, head + a + end + b,
         Outcome::kNotFound, ""},
        {"partial removal", remove_values, Mode::kRemove, head + b + "xyz", Outcome::kPartialRecord,
         ""},
    };
    for (const Case& c : cases) {
        NodeScanner scanner(c.values, c.mode);
        // Hands over whole records; a rest is left to finish, which learns the file size. After
        // header, a and xyz, 3 bytes remain and the outcome is kPartialRecord. For the header cut
        // to 1000 bytes the loop does not run at all.
        for (std::size_t at = kHeaderSize; at + kRecordSize <= c.file.size(); at += kRecordSize) {
            if (!scanner.take(reinterpret_cast<const std::uint8_t*>(c.file.data() + at))) break;
        }
        const NodePlan plan = scanner.finish(c.file.size());
        ASSERT_EQ(plan.outcome, c.outcome) << c.label;
        if (c.outcome != Outcome::kReady) continue;
        parlo_test::MemoryStream out(c.file);
        // The fresh record goes along for an add without /DN; a copying add and a removal pass
        // null.
        const bool with_fresh = c.mode == Mode::kAdd && !c.values.default_node_given;
        ASSERT_TRUE(apply_plan(out, plan, c.values, with_fresh ? &fresh : nullptr)) << c.label;
        EXPECT_EQ(out.out(), c.want) << c.label;
    }
}

// Read to the end (an idempotent run), every other finding comes before the duplicate;
// otherwise the duplicate settles the add as soon as it is seen, as it always did.
TEST(ParloNodeFile, ReadingAllPutsEveryOtherFindingBeforeTheDuplicate) {
    using Outcome = NodePlan::Outcome;
    const std::string head = imail::header(9);
    const std::string a = node_record({1, 1, 1, 0}, 1), b = node_record({1, 1, 2, 0}, 2);
    const std::string dup = node_record({2, 345, 6, 7}, 6);
    // Has the address that /DN1:1/2 asks for, but is marked as the end, so it must not be listed
    // as a template.
    std::string end = node_record({1, 1, 2, 0}, 5);
    end[0] = static_cast<char>(kEndMark);
    const LinkValues fresh_values = values_for({"/A2:345/6.7", "/NNew", "/PAx"});
    const LinkValues dn_values = values_for({"/A2:345/6.7", "/NNew", "/PAx", "/DN1:1/2"});
    struct Case {
        const char* label;
        const LinkValues& values;
        std::string file;
        Outcome at_once, read_all;
        std::vector<std::uint64_t> templates;  // when read to the end
    };
    // templates holds record numbers counted from 0 behind the header: in head, a, dup, b the
    // default node is number 2. When the scan stops at the duplicate, what follows it, such as the
    // partial record xyz, is not seen and kDuplicate stands.
    const Case cases[] = {
        {"duplicate", fresh_values, head + a + dup, Outcome::kDuplicate, Outcome::kDuplicate, {}},
        {"then a partial record",
         fresh_values,
         head + dup + a + "xyz",
         Outcome::kDuplicate,
         Outcome::kPartialRecord,
         {}},
        {"with no template",
         dn_values,
         head + dup + a,
         Outcome::kDuplicate,
         Outcome::kNoDefaultNode,
         {}},
        {"template behind it",
         dn_values,
         head + a + dup + b,
         Outcome::kDuplicate,
         Outcome::kDuplicate,
         {2}},
        {"template only behind the end mark",
         dn_values,
         head + dup + end + b,
         Outcome::kDuplicate,
         Outcome::kNoDefaultNode,
         {}},
        {"no duplicate", dn_values, head + a + b, Outcome::kReady, Outcome::kReady, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (bool read_all : {false, true}) {
            NodeScanner scanner(c.values, Mode::kAdd, read_all);
            for (std::size_t at = kHeaderSize; at + kRecordSize <= c.file.size();
                 at += kRecordSize) {
                if (!scanner.take(reinterpret_cast<const std::uint8_t*>(c.file.data() + at))) break;
            }
            const NodePlan plan = scanner.finish(c.file.size());
            EXPECT_EQ(plan.outcome, read_all ? c.read_all : c.at_once) << read_all;
            // A scan that stopped early may not have reached the template, so the list is compared
            // for the full scan.
            if (read_all) {
                EXPECT_EQ(plan.templates, c.templates);
            }
        }
    }
}

TEST(ParloEntryView, GroupLists) {
    struct Case {
        std::vector<int> groups;
        std::string text;
    };
    // Neighbouring groups are joined into a range from two on, as 254-255 shows, and a range runs
    // across word bounds, as in 30-33.
    const Case cases[] = {
        {{}, "-"},
        {{1}, "1"},
        {{1, 2, 3, 5, 255}, "1-3,5,255"},
        {{30, 31, 32, 33, 40}, "30-33,40"},
        {{254, 255}, "254-255"},
    };
    for (const Case& c : cases) {
        GroupMap map{};
        // Group 255 is bit 7 of byte 31. This is the same place as bit 31 of the last
        // little-endian word.
        for (int g : c.groups) map[g / 8] = static_cast<std::uint8_t>(map[g / 8] | (1 << (g % 8)));
        EXPECT_EQ(groups_text(map), c.text);
        // what the list says, the parser reads back
        GroupMap back{};
        if (c.text != "-") {
            ASSERT_TRUE(add_groups(c.text, &back));
        }
        EXPECT_EQ(back, map) << c.text;
    }
}

TEST(ParloEntryView, PasswordsMaskedAndControlCharactersShownAsQuestionMarks) {
    imail::Link l;
    l.address = {2, 345, 6, 7};
    l.name = "Eve\x1b[2J\x7f";
    l.arealink_password = "AREAPW";
    l.packet_password = "PKT123456";  // full: no terminating zero
    l.tic_password = "";
    l.seed = 1;
    const std::string r = imail::link_record(l);
    const auto fields = entry_fields(reinterpret_cast<const std::uint8_t*>(r.data()));
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[0].second, "2:345/6.7");
    // ESC and DEL each become a question mark; the printable rest of the sequence, [2J, stays.
    EXPECT_EQ(fields[1].second, "Eve?[2J?");
    // One star for each character of the text, so six for AREAPW and nine for the full PKT field;
    // the empty password below shows none.
    EXPECT_EQ(fields[2].second, "******");
    EXPECT_EQ(fields[3].second, "*********");
    EXPECT_EQ(fields[4].second, "");
}

}  // namespace
}  // namespace parlo
