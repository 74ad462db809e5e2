/*
 * Runs argument lists through the parser and compares the filled LinkValues with values worked out
 * by hand. Three stages are kept apart: parse_options reads the options in front of the switches,
 * parse_command_line judges the grammar and fills in the values, and check_values then refuses
 * values that parsed but must not be written. Many odd inputs are therefore expected to parse with
 * true and to be refused one step later. Fields and group maps are compared whole, padding
 * included, and the helpers below build the expected side.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace parlo {
namespace {

// The switches every successful parse needs, followed by `extra`.
std::vector<std::string> with_required(std::vector<std::string> extra) {
    std::vector<std::string> args{"/A1:2/3", "/NX", "/PAPW"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The expected map, built word by word (group n is bit n mod 32 of little-endian word
// n div 32), independently of the byte arithmetic in the parser.
GroupMap map_of(const std::set<int>& groups) {
    std::array<std::uint32_t, 8> words{};
    for (int g : groups) words[g / 32] |= 1u << (g % 32);
    GroupMap map{};
    for (int w = 0; w < 8; ++w) {
        // Shifting takes the word apart low byte first, whatever the byte order of the machine.
        // Group 12 is bit 12 of word 0, so it ends up in map[1] as bit 4.
        for (int b = 0; b < 4; ++b) map[w * 4 + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
    }
    return map;
}

std::set<int> range(int from, int to) {
    std::set<int> s;
    for (int g = from; g <= to; ++g) s.insert(g);
    return s;
}

std::set<int> operator+(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// Takes all N bytes, zeros included, so that a comparison also covers the padding and works for a
// field filled to its last byte, which has no terminating zero.
template <std::size_t N>
std::string field(const std::array<char, N>& f) {
    return std::string(f.data(), N);
}

std::string padded(std::string_view text, std::size_t size) {
    return support::Bytes().padded(text, size).str();
}

TEST(ParloCommandLine, SwitchLetters) {
    struct Case {
        std::vector<std::string> args;
        bool accepted;
    };
    // A second letter the parser does not know is let through behind /G but refused behind /P and
    // /D. An add needs /A, /N and /PA together, as the cases that leave one of them out show.
    const Case cases[] = {
        {{"/a1:234/56", "/nx", "/papw"}, true},  // switch letters are case-blind
        {with_required({"/GX5"}), true},         // unknown group switch: accepted, no effect
        {with_required({"/G"}), true},
        {with_required({"/dn1:2/3"}), true},
        {with_required({"/S"}), true},
        {with_required({"/L"}), true},
        {with_required({"/PX5"}), false},
        {with_required({"/P"}), false},
        {with_required({"/DX5"}), false},
        {with_required({"/D"}), false},
        {with_required({"/"}), false},
        {with_required({""}), false},
        {with_required({"A1:2/3"}), false},
        {with_required({"-A1:2/3"}), false},
        {with_required({"/Z"}), false},
        {with_required({"/GMx"}), false},
        {{"/NX", "/PAPW"}, false},  // /A missing
        {{"/A1:2/3", "/PAPW"}, false},
        {{"/A1:2/3", "/NX"}, false},
        {{"/A1:2/3", "/NX", "/PPPW", "/PTPW"}, false},  // /PP and /PT do not stand for /PA
        {{}, false},
    };
    for (const Case& c : cases) {
        LinkValues v;
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "] ";
        EXPECT_EQ(parse_command_line(c.args, &v), c.accepted) << shown;
    }
}

// Neither X nor the digit 7 names a map, so both switches parse and do nothing. The given flags
// must stay down too, since they mark a map as coming from the command line.
TEST(ParloCommandLine, UnknownGroupSwitchChangesNothing) {
    LinkValues v;
    ASSERT_TRUE(parse_command_line(with_required({"/GX5", "/G7"}), &v));
    EXPECT_FALSE(v.mail_groups_given);
    EXPECT_FALSE(v.file_groups_given);
    EXPECT_EQ(v.mail_groups, GroupMap{});
    EXPECT_EQ(v.file_groups, GroupMap{});
}

// What the parts read as; check_values refuses every form here that is not digits only.
TEST(ParloCommandLine, Addresses) {
    struct Case {
        std::string text;
        Address want;
    };
    // A part is reduced modulo 65536 and not clamped: 70000 - 65536 = 4464, 99999999999 leaves
    // 59391, and -1 becomes 65535. A leading blank or sign is read over, but a part with other
    // characters behind its digits, such as 2x, counts as 0 and not as 2.
    const Case cases[] = {
        {"1:234/56.7", {1, 234, 56, 7}},
        {"1:234/56", {1, 234, 56, 0}},
        {"1:234", {1, 234, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"a:b/c.d", {0, 0, 0, 0}},
        {"1:2/3.4.5", {1, 2, 3, 0}},  // the point "4.5" is not a number
        {"70000:1/1", {4464, 1, 1, 0}},
        {"99999999999:1/1", {59391, 1, 1, 0}},
        {" 2:-1/+3. 4", {2, 65535, 3, 4}},
        {"2x:1/1", {0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_address(c.text), c.want) << c.text;
        LinkValues v;
        // The same text goes through /A and /DN, and both must agree with parse_address. The parse
        // succeeds even for a:b/c.d, because the grammar asks for the switch and not for a
        // readable address.
        ASSERT_TRUE(parse_command_line({"/A" + c.text, "/NX", "/PAPW", "/DN" + c.text}, &v));
        EXPECT_EQ(v.address, c.want) << c.text;
        EXPECT_EQ(v.default_node, c.want) << c.text;
        EXPECT_TRUE(v.default_node_given);
    }
    EXPECT_EQ(to_text({1, 234, 56, 0}), "1:234/56.0");
    EXPECT_EQ(to_text({65535, 0, 65535, 7}), "65535:0/65535.7");
}

// An address is taken only when every part holds digits and nothing else: "1:2x/3.4"
// would otherwise be the link 1:0/3.4. Parts left out, or left empty, are 0 as before.
TEST(ParloCommandLine, AddressPartsHoldDigitsOnly) {
    struct Case {
        std::string text;
        bool readable;
        Address want;  // when readable
    };
    // A missing or empty part reads as 0, and a number beyond 16 bits is still readable: 65536 as
    // the node becomes 0. One character out of place, be it a letter, a blank, a sign or a second
    // separator, makes the whole address unreadable.
    const Case cases[] = {
        {"1:234/56.7", true, {1, 234, 56, 7}},
        {"1:234/56", true, {1, 234, 56, 0}},  // no point part
        {"1:234", true, {1, 234, 0, 0}},
        {"1", true, {1, 0, 0, 0}},
        {"1:234/56.", true, {1, 234, 56, 0}},  // an empty part
        {"1:/56.7", true, {1, 0, 56, 7}},
        {"007:0010/01.02", true, {7, 10, 1, 2}},
        {"70000:1/65536", true, {4464, 1, 0, 0}},  // modulo 65536
        {"1:2x/3.4", false, {}},
        {"1:x2/3.4", false, {}},
        {"1x:2/3.4", false, {}},
        {"1:2/3x.4", false, {}},
        {"1:2/3.4x", false, {}},
        {"1:2/3.a", false, {}},
        {"2:2448/1000.7@fidonet", false, {}},
        {"1:2/3.4.5", false, {}},
        {"1:2/3/4", false, {}},
        {"1:2:3/4", false, {}},
        {" 1:2/3.4", false, {}},
        {"1:2/3.4 ", false, {}},
        {"1:2\t/3.4", false, {}},
        {"1:-2/3.4", false, {}},
        {"+1:2/3.4", false, {}},
        {"1:2/3.\xfd", false, {}},  // a CP437 character (superscript two)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (Mode mode : {Mode::kAdd, Mode::kRemove}) {
            // as the new link's address
            LinkValues v;
            ASSERT_TRUE(parse_command_line({"/A" + c.text, "/NX", "/PAx", "/DN1:2/3"}, &v, mode));
            ValueCheck check = check_values(v, mode);
            if (c.readable) {
                EXPECT_EQ(check.problem, ValueProblem::kNone);
                EXPECT_EQ(v.address, c.want);
            } else {
                EXPECT_EQ(check.problem, ValueProblem::kBadAddress);
                EXPECT_EQ(check.what, "/A");
            }
            // as the default node's
            ASSERT_TRUE(parse_command_line({"/A1:2/3.4", "/NX", "/PAx", "/DN" + c.text}, &v, mode));
            // v was filled by the parse before and may have held an unreadable /A. The good /A of
            // this second command line has to replace it, as the check is expected to name /DN.
            check = check_values(v, mode);
            if (c.readable) {
                EXPECT_EQ(check.problem, ValueProblem::kNone);
                EXPECT_EQ(v.default_node, c.want);
            } else {
                EXPECT_EQ(check.problem, ValueProblem::kBadAddress);
                EXPECT_EQ(check.what, "/DN");
            }
        }
    }
    // the later of two switches counts, with what it holds
    LinkValues v;
    ASSERT_TRUE(parse_command_line({"/A1:2x/3", "/A1:2/3", "/NX", "/PAx"}, &v));
    EXPECT_EQ(check_values(v, Mode::kAdd).problem, ValueProblem::kNone);
    ASSERT_TRUE(parse_command_line({"/A1:2/3", "/A1:2x/3", "/NX", "/PAx"}, &v));
    EXPECT_EQ(check_values(v, Mode::kAdd).problem, ValueProblem::kBadAddress);
    ASSERT_TRUE(parse_command_line({"/A1:2/3", "/NX", "/PAx", "/DN1:2/3", "/DN1:2/3.y"}, &v));
    EXPECT_EQ(check_values(v, Mode::kAdd).what, "/DN");
}

TEST(ParloCommandLine, LaterSwitchWins) {
    LinkValues v;
    // A repeated /A replaces the whole address, point included, and the last /N, /PA and /S win in
    // the same way. Group switches differ: they add up.
    ASSERT_TRUE(parse_command_line(
        {"/A1:2/3", "/NFirst", "/PAone", "/A4:5/6.7", "/NSecond", "/PAtwo", "/S5", "/S9"}, &v));
    EXPECT_EQ(v.address, (Address{4, 5, 6, 7}));
    EXPECT_EQ(field(v.name), padded("Second", kNameSize));
    EXPECT_EQ(field(v.arealink_password), padded("TWO", kPasswordSize));
    EXPECT_EQ(v.security, 9);
}

TEST(ParloCommandLine, GroupMapsBitByBit) {
    struct Case {
        std::string list;
        std::set<int> groups;
    };
    // Numbers are taken modulo 256 before a range is built: 300 - 256 = 44, and 99999999999 leaves
    // 255. Group 0 is dropped, so 0-3 sets 1 to 3 and 256 sets nothing. A range whose end lies
    // below its start is empty and no error.
    const Case cases[] = {
        {"1-10,12,30-40", range(1, 10) + std::set<int>{12} + range(30, 40)},
        {"10-1", {}},
        {"0", {}},
        {"0-3", range(1, 3)},
        {"300", {44}},
        {"256", {}},
        {"255", {255}},
        {"99999999999", {255}},
        {"300-302", range(44, 46)},
        {"250-260", {}},  // the ends are taken modulo 256 first: 250 to 4 is empty
        {"", {}},
        {"5,", {5}},
        {"1-", {}},
        {"7x", {}},              // not wholly a number
        {"3-5x9", range(3, 5)},  // the second number is the run of digits after "-"
        {"1x5-7", range(1, 5)},  // ... after whatever ended the first run
        {"31,32,63,64,224", {31, 32, 63, 64, 224}},
    };
    for (const Case& c : cases) {
        GroupMap map{};
        // True says that the list could be read, not that a group was set: 10-1 and 7x return true
        // and leave the map empty.
        EXPECT_TRUE(add_groups(c.list, &map)) << c.list;
        EXPECT_EQ(map, map_of(c.groups)) << c.list;

        LinkValues v;
        ASSERT_TRUE(parse_command_line(with_required({"/GM" + c.list, "/gf" + c.list}), &v));
        // The flag goes up even when the list sets nothing, so /GM0 still counts as a given map.
        EXPECT_TRUE(v.mail_groups_given);
        EXPECT_TRUE(v.file_groups_given);
        EXPECT_EQ(v.mail_groups, map_of(c.groups)) << c.list;
        EXPECT_EQ(v.file_groups, map_of(c.groups)) << c.list;
    }
}

TEST(ParloCommandLine, GroupMapWordsOfTheExample) {
    LinkValues v;
    ASSERT_TRUE(parse_command_line(with_required({"/GM1-10,12,30-40"}), &v));
    std::string bytes(v.mail_groups.begin(), v.mail_groups.end());
    // Spelled out as a number, this does not lean on map_of: groups 1-10 give 0x7FE, group 12 adds
    // 0x1000, and 30 and 31 add 0xC0000000.
    EXPECT_EQ(support::get_u32(bytes, 0), 0xC00017FEu);  // bits 1-10, 12, 30, 31
    EXPECT_EQ(support::get_u32(bytes, 4), 0x000001FFu);  // bits 0-8
    for (std::size_t w = 8; w < 32; w += 4) EXPECT_EQ(support::get_u32(bytes, w), 0u) << w;
}

TEST(ParloCommandLine, GroupListErrors) {
    // An element has to begin with a digit. That rules out a blank, and an empty element in front
    // or in the middle, though a comma at the end is accepted (the list "5," above). One bad
    // element fails the whole command line.
    for (std::string list : {"x", "1,,2", "-5", ",1", "1,x", " 1"}) {
        GroupMap map{};
        EXPECT_FALSE(add_groups(list, &map)) << list;
        LinkValues v;
        EXPECT_FALSE(parse_command_line(with_required({"/GF" + list}), &v)) << list;
    }
}

TEST(ParloCommandLine, GroupSwitchesAddUp) {
    LinkValues v;
    // The second /GM adds group 5 to 1-3, and the empty third one takes nothing away. /GF20 must
    // not leak into the mail map.
    ASSERT_TRUE(parse_command_line(with_required({"/GM1-3", "/GF20", "/GM5", "/GM"}), &v));
    EXPECT_EQ(v.mail_groups, map_of({1, 2, 3, 5}));
    EXPECT_EQ(v.file_groups, map_of({20}));
}

TEST(ParloCommandLine, Name) {
    struct Case {
        std::string arg;
        std::string field;
    };
    // An underscore stands for a blank, and the text is cut at kNameSize bytes. In the last case
    // 36 letters are followed by _bc, so the underscore is byte 37 and stays as a blank while bc
    // falls off.
    const Case cases[] = {
        {"/NFirst_Point", padded("First Point", kNameSize)},
        {"/nlower_case", padded("lower case", kNameSize)},  // the name keeps its case
        {"/NM\x81ller", padded("M\x81ller", kNameSize)},    // CP437 letters stay
        {"/N", std::string(kNameSize, '\0')},
        {"/N" + std::string(40, 'n'), std::string(kNameSize, 'n')},  // no terminating zero
        {"/N" + std::string(36, 'a') + "_bc", std::string(36, 'a') + " "},
    };
    for (const Case& c : cases) {
        LinkValues v;
        ASSERT_TRUE(parse_command_line({"/A1:2/3", c.arg, "/PAPW"}, &v)) << c.arg;
        EXPECT_EQ(field(v.name), c.field) << c.arg;
        EXPECT_EQ(field_text(v.name.data(), v.name.size()), c.field.substr(0, c.field.find('\0')));
    }
}

TEST(ParloCommandLine, Passwords) {
    struct Case {
        std::vector<std::string> args;
        std::string arealink, pkt, tic;
    };
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
    // Text longer than its field is cut: pkt12345678 keeps 9 bytes, and the alphabet ends at U,
    // its 21st letter. An empty /PP counts as given and leaves the PKT field empty instead of
    // filling it from /PA. A /PP in front of /PA holds as well.
    const Case cases[] = {
        // /PA alone: PKT is the first 9 bytes of the padded arealink field, TIC all 21
        {{"/PAsecret"}, padded("SECRET", 21), padded("SECRET", 9), padded("SECRET", 21)},
        {{"/PA" + alphabet}, "ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHI", "ABCDEFGHIJKLMNOPQRSTU"},
        {{"/PPpkt12345678", "/PAarea", "/PTtic"},
         padded("AREA", 21),
         "PKT123456",
         padded("TIC", 21)},
        {{"/PAarea", "/PP"}, padded("AREA", 21), padded("", 9), padded("AREA", 21)},
        {{"/PAarea", "/PT" + alphabet},
         padded("AREA", 21),
         padded("AREA", 9),
         "ABCDEFGHIJKLMNOPQRSTU"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"/A1:2/3", "/NX"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        LinkValues v;
        ASSERT_TRUE(parse_command_line(args, &v)) << c.args[0];
        EXPECT_EQ(field(v.arealink_password), c.arealink) << c.args[0];
        EXPECT_EQ(field(v.pkt_password), c.pkt) << c.args[0];
        EXPECT_EQ(field(v.tic_password), c.tic) << c.args[0];
    }
}

TEST(ParloCommandLine, LogPath) {
    struct Case {
        std::string arg;
        std::string path;
    };
    // PARLO.LOG is appended to the upper-cased value. A slash is put in between unless the value
    // ends with a colon, a backslash or a slash; an empty value gets one too and yields
    // /PARLO.LOG. Where file names are case-sensitive, /l/var/log/ therefore means the directory
    // /VAR/LOG.
    const Case cases[] = {
        {"/L", "/PARLO.LOG"},
        {"/LD:", "D:PARLO.LOG"},
        {"/Lc:\\log", "C:\\LOG/PARLO.LOG"},
        {"/Lc:\\log\\", "C:\\LOG\\PARLO.LOG"},
        {"/l/var/log/", "/VAR/LOG/PARLO.LOG"},
        {"/Llogs", "LOGS/PARLO.LOG"},
    };
    for (const Case& c : cases) {
        LinkValues v;
        ASSERT_TRUE(parse_command_line(with_required({c.arg}), &v)) << c.arg;
        EXPECT_TRUE(v.log_path_given);
        EXPECT_EQ(v.log_path, c.path) << c.arg;
    }
    LinkValues v;
    ASSERT_TRUE(parse_command_line(with_required({}), &v));
    EXPECT_FALSE(v.log_path_given);
}

TEST(ParloCommandLine, Security) {
    struct Case {
        std::string arg;
        std::uint16_t security;
    };
    // As with an address part, the number is kept modulo 65536 (70000 becomes 4464), and text that
    // is not wholly a number is 0, so 12x is not 12.
    const Case cases[] = {{"/S", 0}, {"/S100", 100}, {"/Sx", 0}, {"/S12x", 0}, {"/S70000", 4464}};
    for (const Case& c : cases) {
        LinkValues v;
        ASSERT_TRUE(parse_command_line(with_required({c.arg}), &v)) << c.arg;
        EXPECT_TRUE(v.security_given);
        EXPECT_EQ(v.security, c.security) << c.arg;
    }
    LinkValues v;
    ASSERT_TRUE(parse_command_line(with_required({}), &v));
    // This flag separates a missing /S from one that reads as 0. A record copied from a default
    // node keeps its own security when no /S is given.
    EXPECT_FALSE(v.security_given);
}

TEST(ParloCommandLine, Options) {
    struct Case {
        std::vector<std::string> args;
        Mode mode;
        bool dry_run, help, version;
        std::size_t first_switch;
        std::string unknown;
    };
    // first_switch is the index in args of the first argument that is not a known option: with
    // --dry-run and --remove in front it is 2. At an unknown option it stays on that argument, and
    // what was read before it, such as the removal mode, is kept.
    const Case cases[] = {
        {{"/A1:2/3"}, Mode::kAdd, false, false, false, 0, ""},
        {{"--remove", "/A1:2/3"}, Mode::kRemove, false, false, false, 1, ""},
        {{"--dry-run", "--remove", "/A1:2/3"}, Mode::kRemove, true, false, false, 2, ""},
        {{"--remove", "--dry-run"}, Mode::kRemove, true, false, false, 2, ""},
        {{"--help"}, Mode::kAdd, false, true, false, 1, ""},
        {{"--version", "/A1"}, Mode::kAdd, false, false, true, 1, ""},
        // anything else that begins with "-" is no switch and no file name
        {{"-h"}, Mode::kAdd, false, false, false, 0, "-h"},
        {{"--remove", "-"}, Mode::kRemove, false, false, false, 1, "-"},
        {{"--REMOVE"}, Mode::kAdd, false, false, false, 0, "--REMOVE"},
        // options stand in front of the switches only
        {{"/A1:2/3", "--remove"}, Mode::kAdd, false, false, false, 0, ""},
    };
    for (const Case& c : cases) {
        const Options o = parse_options(c.args);
        EXPECT_EQ(o.mode, c.mode) << c.args[0];
        EXPECT_EQ(o.dry_run, c.dry_run) << c.args[0];
        EXPECT_EQ(o.help, c.help) << c.args[0];
        EXPECT_EQ(o.version, c.version) << c.args[0];
        EXPECT_EQ(o.first_switch, c.first_switch) << c.args[0];
        EXPECT_EQ(o.unknown, c.unknown) << c.args[0];
    }
}

TEST(ParloCommandLine, RemovalNeedsTheAddressOnly) {
    LinkValues v;
    EXPECT_TRUE(parse_command_line({"/A1:2/3.4"}, &v, Mode::kRemove));
    EXPECT_EQ(v.address, (Address{1, 2, 3, 4}));
    // v still holds 1:2/3.4 from the parse above; that address must not stand in for the missing
    // /A.
    EXPECT_FALSE(parse_command_line({"/NX", "/PAx"}, &v, Mode::kRemove));
    EXPECT_FALSE(parse_command_line({"/A1:2/3"}, &v, Mode::kAdd));
    // the other switches keep their grammar
    EXPECT_FALSE(parse_command_line({"/A1:2/3", "/GMx"}, &v, Mode::kRemove));
    EXPECT_TRUE(parse_command_line({"/A1:2/3", "/L/tmp", "/NX"}, &v, Mode::kRemove));
}

TEST(ParloCommandLine, ValuesThatMustNotReachTheNodeFile) {
    struct Case {
        std::vector<std::string> extra;  // behind /A1:2/3
        ValueProblem problem;
        std::string what;
    };
    const std::string thirty_seven(37, 'n');
    // The check looks at the cut field and not at the argument. With 37 letters in front, the line
    // break falls outside the name; with 36, the carriage return is byte 37 and is found. A
    // control character is reported before an empty name, as the tab alone shows.
    const Case cases[] = {
        {{"/NX", "/PAx"}, ValueProblem::kNone, ""},
        {{"/N_X_", "/PAx"}, ValueProblem::kNone, ""},
        {{"/N\x01\x1f", "/PAx"}, ValueProblem::kControlCharacter, "/N"},
        {{"/NX\x7f", "/PAx"}, ValueProblem::kControlCharacter, "/N"},
        {{"/N\xff\x80\xe1", "/PAx"}, ValueProblem::kNone, ""},  // CP437 letters
        // what the field's size cuts off never reaches the file
        {{"/N" + thirty_seven + "\r\n", "/PAx"}, ValueProblem::kNone, ""},
        {{"/N" + thirty_seven.substr(1) + "\r", "/PAx"}, ValueProblem::kControlCharacter, "/N"},
        {{"/N", "/PAx"}, ValueProblem::kEmptyName, "/N"},
        {{"/N_", "/PAx"}, ValueProblem::kEmptyName, "/N"},
        {{"/N  ", "/PAx"}, ValueProblem::kEmptyName, "/N"},
        {{"/N\t", "/PAx"}, ValueProblem::kControlCharacter, "/N"},
        {{"/NX", "/PAa\tb"}, ValueProblem::kControlCharacter, "/PA"},
        {{"/NX", "/PAx", "/PTa\nb"}, ValueProblem::kControlCharacter, "/PT"},
        {{"/NX", "/PAx", "/PPa\nb"}, ValueProblem::kControlCharacter, "/PP"},
        {{"/NX", "/PAx", "/PP123456789\n"}, ValueProblem::kNone, ""},  // past its 9 bytes
        // without /PP the PKT password is the arealink password's: the message names /PA
        {{"/NX", "/PAab\x1b"}, ValueProblem::kControlCharacter, "/PA"},
        {{"/NX", "/PA"}, ValueProblem::kNone, ""},  // an empty password is IMail's to judge
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"/A1:2/3"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        LinkValues v;
        ASSERT_TRUE(parse_command_line(args, &v)) << c.extra[0];
        const ValueCheck check = check_values(v, Mode::kAdd);
        EXPECT_EQ(check.problem, c.problem) << c.extra[0] << " " << c.extra[1];
        EXPECT_EQ(check.what, c.what) << c.extra[0];
        // a removal writes no name or password
        EXPECT_EQ(check_values(v, Mode::kRemove).problem, ValueProblem::kNone);
    }
    // an address that does not read never becomes 0:0/0.0, adding or removing
    for (const char* address : {"/Axyz", "/A", "/A:2/3", "/A0:2/3.4", "/Atwo:2448/1000.5"}) {
        // Zone 0 is refused even when written in digits, as in 0:2/3.4, and an empty zone reads as
        // 0 too. Net, node and point may be 0, as the readable addresses in the test of the parts
        // show.
        LinkValues v;
        ASSERT_TRUE(parse_command_line({address, "/NX", "/PAx"}, &v)) << address;
        EXPECT_EQ(check_values(v, Mode::kAdd).problem, ValueProblem::kBadAddress) << address;
        EXPECT_EQ(check_values(v, Mode::kRemove).problem, ValueProblem::kBadAddress) << address;
    }
}

}  // namespace
}  // namespace parlo
