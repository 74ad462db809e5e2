#include "control_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "tests/support/support.h"

namespace brennick {
namespace {

using Kind = ControlNote::Kind;

Settings read_text(std::string_view text, std::vector<ControlNote>* notes = nullptr) {
    std::vector<ControlNote> ignored;
    Settings s;
    read_control_text(text, &s, notes ? notes : &ignored);
    return s;
}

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
        {"Name=Eve\rPasswort=x\n"sv, "", "Eve\rPasswort=x", ""},  // a lone CR is data
    };
    for (const Case& c : cases) {
        Settings s;
        std::vector<ControlNote> notes;
        apply_control_line(c.line, 1, &s, &notes);
        EXPECT_EQ(s.config_path, c.config) << c.line;
        EXPECT_EQ(s.name, c.name) << c.line;
        EXPECT_EQ(s.password, c.password) << c.line;
        EXPECT_TRUE(notes.empty()) << c.line;
    }
}

TEST(BrennickControlFile, LaterLinesOverride) {
    const Settings s = read_text(
        "Name=first\nName=second\nPointnummer=2:240/5.1\nPointnummer=3:241/6\n"
        "Default_Point=2:240/1.0\ndefault_point=9\n");
    EXPECT_EQ(s.name, "second");
    // an address takes the parts the new value supplies and keeps the others
    EXPECT_EQ(s.new_address, (Address{3, 241, 6, 1}));
    EXPECT_EQ(s.default_address, (Address{9, 240, 1, 0}));
}

// A line longer than the 254 characters the old program read at once is one line all the
// same: what lies behind its 254th character never becomes a key of its own.
TEST(BrennickControlFile, ALongLineIsNeverSplitIntoFurtherLines) {
    const std::string town(249, 'T');
    const std::string tail = "Default_Point=2:2448/1000.3";
    struct Case {
        const char* what;
        std::string line;
        std::string name;  // the name taken
        std::vector<Kind> notes;
    };
    const Case cases[] = {
        // the attack: a value that fills the old piece and carries a key behind it
        {"name filling the piece", "Name=" + town + tail, town, {Kind::Cut}},
        {"254 characters are whole", "Name=" + town, town, {}},
        {"255 characters are cut", "Name=" + town + "X", town, {Kind::Cut}},
        {"blanks count", "  Name=" + town + tail, town.substr(2), {Kind::Cut}},
        {"a comment carries no key", ";" + std::string(300, 'c') + tail, "", {}},
        {"nor an unknown line", "Other=" + std::string(300, 'c') + "\rName=x", "", {}},
        {"a password line",
         "Passwort=" + std::string(300, 'p') + "\n" + "Name=ok",
         "ok",
         {Kind::Cut}},
        {"a NUL ends the line first",
         "Name=ab" + std::string(1, '\0') + std::string(300, 'x'),
         "ab",
         {}},
        {"a path too long to cut", "FileScan.CFG=" + std::string(300, 'f'), "", {Kind::TooLong}},
        {"the key beyond the piece", std::string(250, ' ') + "Name=" + tail, "", {Kind::Cut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ControlNote> notes;
        const Settings s = read_text(
            "Default_Point=2:2448/1000.1\r\n" + c.line + "\r\nFileScan.CFG=fs\\F\r\n", &notes);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.default_address, (Address{2, 2448, 1000, 1}));
        if (c.notes == std::vector<Kind>{Kind::TooLong}) {
            EXPECT_EQ(s.config_path, "fs\\F");  // the later line of the key still counts
        }
        ASSERT_EQ(notes.size(), c.notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].kind, c.notes[i]);
            EXPECT_EQ(notes[i].line, 2u);
        }
    }
    // the password line is cut to what the old piece held
    const Settings s = read_text("Passwort=" + std::string(300, 'p'));
    EXPECT_EQ(s.password, std::string(254 - 9, 'p'));
}

// In a UTF-8 locale a line typed in UTF-8 becomes code page 437; a character code page
// 437 cannot hold refuses the line of a key, and nothing else.
TEST(BrennickControlFile, LinesTypedInUtf8) {
    platform::set_utf8_locale_for_testing(true);
    std::vector<ControlNote> notes;
    Settings s = read_text(
        "Name=J\xC3\xB6rg M\xC3\xBCller\r\n"           // UTF-8
        "Passwort=Gr\x81n\r\n"                         // CP437 already (not valid UTF-8)
        "; a comment with a snowman \xE2\x98\x83\r\n"  // no key: nothing to refuse
        "FileScan.CFG=fs\\\xE2\x98\x83.cfg\r\n",
        &notes);
    EXPECT_EQ(s.name, "J\x94rg M\x81ller");
    EXPECT_EQ(s.password, "Gr\x81n");
    EXPECT_EQ(s.config_path, "");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, Kind::Unrepresentable);
    EXPECT_EQ(notes[0].line, 4u);
    EXPECT_EQ(notes[0].key, "FileScan.CFG=");
    EXPECT_TRUE(notes[0].refuses());

    // outside a UTF-8 locale the bytes stay as they are
    platform::set_utf8_locale_for_testing(false);
    notes.clear();
    s = read_text("Name=J\xC3\xB6rg\r\n", &notes);
    EXPECT_EQ(s.name, "J\xC3\xB6rg");
    EXPECT_TRUE(notes.empty());
}

TEST(BrennickControlFile, ReadsTheFileAndRefusesOneTooLarge) {
    support::TempDir dir;
    dir.write("b.cfg",
              "; control file\r\nFileScan.CFG=cfg\\FILESCAN.CFG\r\n"
              "Pointnummer=2:240/5.17\r\nDefault_Point=2:240/1\r\nName=N\r\nPasswort=P");
    Settings s;
    std::vector<ControlNote> notes;
    ASSERT_TRUE(read_control_file((dir / "b.cfg").string(), &s, &notes).ok());
    EXPECT_EQ(s.config_path, "cfg\\FILESCAN.CFG");
    EXPECT_EQ(s.new_address, (Address{2, 240, 5, 17}));
    EXPECT_EQ(s.default_address, (Address{2, 240, 1, 0}));
    EXPECT_EQ(s.name, "N");
    EXPECT_EQ(s.password, "P");

    EXPECT_TRUE(read_control_file((dir / "missing.cfg").string(), &s, &notes).is_missing());
    // a device that never ends is read no further than the limit
    EXPECT_FALSE(read_control_file("/dev/zero", &s, &notes).ok());
    dir.write("big.cfg", "Name=x\n" + std::string(kControlFileLimit, ';'));
    Settings untouched;
    EXPECT_FALSE(read_control_file((dir / "big.cfg").string(), &untouched, &notes).ok());
    EXPECT_EQ(untouched.name, "");
}

}  // namespace
}  // namespace brennick
