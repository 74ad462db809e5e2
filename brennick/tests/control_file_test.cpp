#include "control_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/support.h"

namespace brennick {
namespace {

TEST(BrennickControlFile, KeysValuesAndComments) {
    using namespace std::literals;
    struct Case {
        std::string_view line;
        const char* config;
        const char* name;
        const char* password;
    };
    const Case cases[] = {
        {"FileScan.CFG=c:\\fs\\filescan.cfg\n"sv, "c:\\fs\\filescan.cfg", "", ""},
        {"filescan.cfg=x\r\n"sv, "x", "", ""},                      // any case; CR LF goes
        {"  \tNAME= \t Hans Meier  \n"sv, "", "Hans Meier  ", ""},  // trailing blanks stay
        {"PassWort=geheim"sv, "", "", "geheim"},
        {"Name =Hans\n"sv, "", "", ""},           // a blank before "=" is no key
        {";Name=Hans\n"sv, "", "", ""},           // comment
        {"  ;Name=Hans\n"sv, "", "", ""},         // comment after blanks
        {"XName=Hans\n"sv, "", "", ""},           // the key starts the line
        {"Name=Ha\0ns\n"sv, "", "Ha", ""},        // a NUL ends the line
        {"Name=Hans\r\r\n"sv, "", "Hans\r", ""},  // one CR goes, not two
        {"Name=\n"sv, "", "", ""},
    };
    for (const Case& c : cases) {
        Settings s;
        apply_control_line(c.line, &s);
        EXPECT_EQ(s.config_path, c.config) << c.line;
        EXPECT_EQ(s.name, c.name) << c.line;
        EXPECT_EQ(s.password, c.password) << c.line;
    }
}

TEST(BrennickControlFile, LaterLinesOverride) {
    Settings s;
    for (const char* line :
         {"Name=first\n", "Name=second\n", "Pointnummer=2:240/5.1\n", "Pointnummer=3:241/6\n",
          "Default_Point=2:240/1.0\n", "default_point=9\n"})
        apply_control_line(line, &s);
    EXPECT_EQ(s.name, "second");
    // an address takes the parts the new value supplies and keeps the others
    EXPECT_EQ(s.new_address, (Address{3, 241, 6, 1}));
    EXPECT_EQ(s.default_address, (Address{9, 240, 1, 0}));
}

TEST(BrennickControlFile, ReadsAFileInPiecesOf254Characters) {
    support::TempDir dir;
    // a line of 300 characters reads as two pieces; the second one starts a new line
    std::string long_line = "Name=" + std::string(249, 'a') + "Passwort=pw" + std::string(40, 'b');
    dir.write("b.cfg", "; control file\r\n" + long_line +
                           "\r\nFileScan.CFG=cfg\\FILESCAN.CFG\r\n"
                           "Pointnummer=2:240/5.17\r\nDefault_Point=2:240/1\r\n");
    Settings s;
    ASSERT_TRUE(read_control_file((dir / "b.cfg").string(), &s).ok());
    EXPECT_EQ(s.name, std::string(249, 'a'));
    EXPECT_EQ(s.password, "pw" + std::string(40, 'b'));
    EXPECT_EQ(s.config_path, "cfg\\FILESCAN.CFG");
    EXPECT_EQ(s.new_address, (Address{2, 240, 5, 17}));
    EXPECT_EQ(s.default_address, (Address{2, 240, 1, 0}));

    EXPECT_FALSE(read_control_file((dir / "missing.cfg").string(), &s).ok());
}

}  // namespace
}  // namespace brennick
