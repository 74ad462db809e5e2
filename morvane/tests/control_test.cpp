// The control file: key lines, values, addresses, pieces of long lines.
#include "control.h"

#include <string>

#include "gtest/gtest.h"
#include "tests/support/support.h"

namespace {

using morvane::Address;
using morvane::Control;

TEST(ControlAddress, ReadsLikeScanfWithFourUnsignedShorts) {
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
        Address a = start;
        morvane::scan_address(c.text, &a);
        EXPECT_EQ(a, c.want) << c.text;
    }
}

TEST(ControlLines, KeysAreCaseBlindOverTheirWholeLength) {
    struct Case {
        std::string line;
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
    Control c;
    morvane::apply_line("Pointnummer=2:240/5.17", &c);
    morvane::apply_line("POINTNUMMER=3:333", &c);      // a key given twice: the last value wins,
    morvane::apply_line("default_point=2:240/5", &c);  // but parts not given stay
    EXPECT_EQ(c.new_address, (Address{3, 333, 5, 17}));
    EXPECT_EQ(c.default_address, (Address{2, 240, 5, 0}));
}

TEST(ControlFile, IsReadInPiecesOf254Characters) {
    support::TempDir dir;
    const std::string long_comment = ";" + std::string(253, 'x');  // exactly one piece
    const std::string file =
        "; a comment\r\n"
        "FastEcho.CFG=FASTECHO.CFG\r\n"
        "Name=First\r\n" +
        long_comment + "Name=Second\r\n" +  // the piece behind 254 is a line of its own
        "Flag_Dir=\r\n"                     // empty: the current directory
        "Pointnummer=2:240/5.17";           // the last line needs no line end
    dir.write("morvane.cfg", file);
    Control c;
    ASSERT_TRUE(morvane::read_control((dir / "morvane.cfg").string(), &c).ok());
    EXPECT_EQ(c.config_path, "FASTECHO.CFG");
    EXPECT_EQ(c.name, "Second");
    EXPECT_EQ(c.flag_dir, "");
    EXPECT_EQ(c.new_address, (Address{2, 240, 5, 17}));
    EXPECT_FALSE(morvane::read_control((dir / "missing.cfg").string(), &c).ok());
}

}  // namespace
