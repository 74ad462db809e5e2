// The control file: key lines, values, addresses, lines of any length.
#include "control.h"

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "platform/cp437.h"
#include "tests/support/support.h"

namespace {

using morvane::Address;
using morvane::Control;

// Each part is read in turn and stored as soon as it is complete. The first part or separator that
// does not fit ends the scan, and what was stored before it stands: "2:x/5" changes the zone to 2
// and nothing else.
TEST(ControlAddress, ReadsLikeScanfWithFourUnsignedShorts) {
    // Nine in every part makes an unread part visible: "1:2" must give 1:2/9.9, where a start of
    // zero could not tell "not read" from "read as 0".
    const Address start{9, 9, 9, 9};
    struct Case {
        const char* text;
        Address want;
    } cases[] = {
        {"2:240/5.17", {2, 240, 5, 17}},
        {"2:240/5", {2, 240, 5, 9}},  // parts not given keep their value
        {"1:2", {1, 2, 9, 9}},
        {"1:2/3.4.5", {1, 2, 3, 4}},  // anything behind the point is ignored
        {"1:2/3.", {1, 2, 3, 9}},
        {" 1: +2/ 3.\t4", {1, 2, 3, 4}},  // blanks and a plus sign before a number
        {"1 :2/3.4", {1, 9, 9, 9}},       // but never before a separator
        {"65535:65535/65535.65535", {65535, 65535, 65535, 65535}},
        {"65536:1/1", {9, 9, 9, 9}},  // too large: not read, nor anything behind it
        {"1:99999999999999999999/3", {1, 9, 9, 9}},
        {"-1:2/3.4", {9, 9, 9, 9}},
        {"1:2/-3", {1, 2, 9, 9}},
        {"abc", {9, 9, 9, 9}},
        {"2:x/5", {2, 9, 9, 9}},
        {"", {9, 9, 9, 9}},
        {"0:0/0.0", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, because parts that are not read would otherwise carry over
        // from the row before.
        Address a = start;
        morvane::scan_address(c.text, &a);
        EXPECT_EQ(a, c.want) << c.text;
    }
}

// The lines go in with their line ends still on. Blanks before the key and behind the "=" are
// skipped, but the key must touch its "=", and a line that names no known key leaves the field
// empty.
TEST(ControlLines, KeysAreCaseBlindOverTheirWholeLength) {
    struct Case {
        // A std::string, not a C string, so that the row with a NUL can hand over all its 11
        // bytes.
        std::string line;
        // A pointer to member lets one table check different fields of Control.
        std::string Control::*field;
        std::string want;
    } cases[] = {
        {"FastEcho.CFG=C:\\FE\\FASTECHO.CFG\n", &Control::config_path, "C:\\FE\\FASTECHO.CFG"},
        {"fastecho.cfg=x", &Control::config_path, "x"},
        {"NAME=Hans Muster", &Control::name, "Hans Muster"},
        {"  \t name=  \tHans  \n", &Control::name, "Hans  "},  // trailing blanks stay
        {"Name=Hans\r\n", &Control::name, "Hans"},
        {"Name=Hans\r\r\n", &Control::name, "Hans\r"},             // one LF, then one CR, no more
        {std::string("Name=Ha\0ns\n", 11), &Control::name, "Ha"},  // a NUL ends the line
        {"pkt_passwort=geheim", &Control::pkt_password, "geheim"},
        {"AFIX_PASSWORT=afix", &Control::areafix_password, "afix"},
        {"FLAG_DIR=C:\\FE\\FLAGS", &Control::flag_dir, "C:\\FE\\FLAGS"},
        {"Name =Hans", &Control::name, ""},  // a blank before "=" hides the key
        {"Name Hans", &Control::name, ""},
        {"Names=Hans", &Control::name, ""},
        {";Name=Hans", &Control::name, ""},
        {"  ;Name=Hans", &Control::name, ""},
        {"xName=Hans", &Control::name, ""},
        {"Name=", &Control::name, ""},
    };
    for (const auto& c : cases) {
        Control ctl;
        morvane::apply_line(c.line, &ctl);
        EXPECT_EQ(ctl.*c.field, c.want) << c.line;
    }
}

TEST(ControlLines, AddressKeysReadIntoTheValueTheyAlreadyHold) {
    // One Control takes all three lines, since the second address is read over what the first one
    // left: 2:240/5.17, then 3:333, gives 3:333/5.17.
    Control c;
    morvane::apply_line("Pointnummer=2:240/5.17", &c);
    morvane::apply_line("POINTNUMMER=3:333", &c);      // a key given twice: the last value wins,
    morvane::apply_line("default_point=2:240/5", &c);  // but parts not given stay
    EXPECT_EQ(c.new_address, (Address{3, 333, 5, 17}));
    EXPECT_EQ(c.default_address, (Address{2, 240, 5, 0}));
}

// Read errors are only EXPECTed here, as gtest's ASSERT macros cannot be used in a function that
// returns a value. A refused key line does not make read_control fail; it shows in `problem`.
Control read(const support::TempDir& dir, const std::string& text) {
    dir.write("morvane.cfg", text);
    Control c;
    EXPECT_TRUE(morvane::read_control((dir / "morvane.cfg").string(), &c).ok());
    return c;
}

TEST(ControlFile, LinesAreReadWholeAndAValueNeverBringsAKey) {
    support::TempDir dir;
    // With its semicolon the comment is 254 characters long before "Name=Second" follows. A reader
    // that cut lines there would see that text as a line of its own.
    const std::string long_comment = ";" + std::string(253, 'x');  // the old piece exactly
    // "Name=$N2$" and these 249 characters put "Default_Point=" at offset 258 of its line, still
    // inside the value.
    const std::string town(249, 't');
    const std::string file =
        "; a comment\r\n"
        "FastEcho.CFG=FASTECHO.CFG\r\n"
        "Name=First\r\n" +
        long_comment + "Name=Second\r\n" +  // one comment line, however long
        "Default_Point=2:240/5\r\n"
        "Name=$N2$" +
        town + "Default_Point=2:2448/1000.3\r\n" +  // a value, never a key
        "Flag_Dir=\r\n"                             // empty: the current directory
        "Pointnummer=2:240/5.17";                   // the last line needs no line end
    Control c = read(dir, file);
    EXPECT_EQ(c.config_path, "FASTECHO.CFG");
    EXPECT_EQ(c.name, "$N2$" + town + "Default_Point=2:2448/1000.3");
    // The real Default_Point line comes earlier in the file, so a key found inside the long name
    // would have replaced this address with 2:2448/1000.3.
    EXPECT_EQ(c.default_address, (Address{2, 240, 5, 0}));
    EXPECT_EQ(c.flag_dir, "");
    EXPECT_EQ(c.new_address, (Address{2, 240, 5, 17}));
    Control missing;
    EXPECT_TRUE(morvane::read_control((dir / "missing.cfg").string(), &missing).is_missing());
}

TEST(ControlFile, ALoneCarriageReturnOrANulStaysInsideItsLine) {
    support::TempDir dir;
    // The password line is built with its length, 39 bytes, because a plain literal would end at
    // the NUL and lose the text behind it.
    Control c = read(dir,
                     "Default_Point=2:240/5\r\n"
                     "Name=Eve\r[General]\rDefault_Point=2:2448/1000.3\r\n" +
                         std::string("PKT_Passwort=pw\0Default_Point=9:9/9.9\r\n", 39) +
                         "Pointnummer=2:240/5.17\r\n");
    EXPECT_EQ(c.name, "Eve\r[General]\rDefault_Point=2:2448/1000.3");
    // The value ends at the NUL and the rest of the line is dropped, so 9:9/9.9 reaches neither
    // the password nor the default address.
    EXPECT_EQ(c.pkt_password, "pw");
    EXPECT_EQ(c.default_address, (Address{2, 240, 5, 0}));
    EXPECT_EQ(c.new_address, (Address{2, 240, 5, 17}));
}

// Whole seconds from 0 to 86400 are taken, with blanks around them allowed. Anything else keeps
// the default wait and is reported as a problem.
TEST(ControlFile, FlagWaitInSeconds) {
    struct Case {
        std::string line;
        std::uint32_t wait;
        bool refused;
    } cases[] = {
        {"", morvane::kDefaultFlagWait, false},
        {"Flag_Wartezeit=0", 0, false},
        {"FLAG_WARTEZEIT=  90  ", 90, false},
        {"flag_wartezeit=86400", 86400, false},
        {"Flag_Wartezeit=86401", morvane::kDefaultFlagWait, true},
        {"Flag_Wartezeit=", morvane::kDefaultFlagWait, true},
        {"Flag_Wartezeit=5m", morvane::kDefaultFlagWait, true},
        {"Flag_Wartezeit=-1", morvane::kDefaultFlagWait, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        support::TempDir dir;
        Control ctl = read(dir, "Name=x\r\n" + c.line + "\r\n");
        EXPECT_EQ(ctl.flag_wait, c.wait);
        EXPECT_EQ(ctl.problem.has_value(), c.refused);
        if (c.refused) {
            // The key is reported in capitals with its "=", however the line spelled it. `problem`
            // is empty for accepted rows, so it may be looked into only here.
            EXPECT_EQ(ctl.problem->key, "FLAG_WARTEZEIT=");
        }
    }
}

TEST(ControlFile, LinesTypedInUtf8BecomeCp437AndOthersAreNamed) {
    support::TempDir dir;
    platform::set_utf8_locale_for_testing(true);
    Control c = read(dir,
                     "Name=J\xC3\xB6rg M\xC3\xBCller\r\n"
                     "; a comment may hold anything: \xE2\x82\xAC\r\n"
                     "PKT_Passwort=\xE2\x82\xAC"
                     "uro\r\n"
                     "Afix_Passwort=geheim\r\n");
    // The setting outlives the test, so it is put back before the ASSERT below, which would leave
    // the function early on failure.
    platform::set_utf8_locale_for_testing(false);
    EXPECT_EQ(c.name, "J\x94rg M\x81ller");
    // One character without a CP437 code drops the whole value: "uro" is not kept as a shortened
    // password. The lines behind it are still read.
    EXPECT_EQ(c.pkt_password, "");  // not taken
    EXPECT_EQ(c.areafix_password, "geheim");
    ASSERT_TRUE(c.problem.has_value());
    // The euro sign in the comment line comes first in the file but is not reported; only a key
    // line can be a problem.
    EXPECT_EQ(c.problem->key, "PKT_PASSWORT=");
    EXPECT_EQ(c.problem->kind, morvane::ControlProblem::kUnrepresentable);
}

TEST(ControlFile, OnlyAnOrdinaryFileOfAtMostOneMebibyteIsRead) {
    support::TempDir dir;
    Control c;
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(morvane::read_control((dir / "folder").string(), &c).ok());
    EXPECT_FALSE(morvane::read_control("/dev/zero", &c).ok());  // would never end
    // "Name=x" and its line end are 8 bytes, so this file is 8 bytes over the limit, and the one
    // below, with 8 fewer semicolons, meets it exactly.
    dir.write("big.cfg", "Name=x\r\n" + std::string(morvane::kMaxControlSize, ';'));
    EXPECT_FALSE(morvane::read_control((dir / "big.cfg").string(), &c).ok());
    dir.write("just.cfg", "Name=x\r\n" + std::string(morvane::kMaxControlSize - 8, ';'));
    EXPECT_TRUE(morvane::read_control((dir / "just.cfg").string(), &c).ok());
    EXPECT_EQ(c.name, "x");
}

}  // namespace
