// The macro file: statements, searches with their keys and separators, and failures.
#include "macro.h"

#include "expand.h"
#include "log.h"
#include "platform/cp437.h"
#include "store.h"
#include "tests/support/in_dir.h"

namespace quildar {
namespace {

using platform::T;

class QuildarMacro : public support::InDir {
  protected:
    void SetUp() override {
        support::InDir::SetUp();
        dir_.write("in/point.req",
                   "Area=North\r\n  area=South\r\nSysop John Smith  \r\nPass=Secret99\r\n"
                   "Pointnummer=17 \r\n");
    }
    // Runs a macro file made of `lines` and returns its log.
    std::string read(const std::string& lines) {
        dir_.write("quildar.mac", lines);
        log = MemoryLog();
        read_macro_file("quildar.mac", store, log);
        return log.dump();
    }
    bool logged(std::string_view entry) const {
        return log.dump().find(T(entry)) != std::string::npos;
    }
    bool read_macro_file_text(const std::string& lines) {
        dir_.write("quildar.mac", lines);
        log = MemoryLog();
        return read_macro_file("quildar.mac", store, log);
    }
    Store store;
    MemoryLog log;
};

TEST_F(QuildarMacro, SameKeyGoesOnBehindTheLastHit) {
    std::string l = read("Datei in\\point.req\r\n$N1$=Area\r\n$N2$=Area\r\n");
    EXPECT_EQ(store.n(1).text, "North");
    EXPECT_EQ(store.n(2).text, "South");
    EXPECT_TRUE(store.n(1).outside);
    EXPECT_EQ(l, T("+ - Durchsuche nach Macros: 'in\\point.req'\n"
                   "-   Bearbeite Zeile '$N1$=Area'\n"
                   "-   - Suche nach 'Area=', speichere in $N1$\n"
                   "+   - Speichere 'North'\n"
                   "-   Bearbeite Zeile '$N2$=Area'\n"
                   "-   - Suche nach 'Area=', speichere in $N2$\n"
                   "+   - Speichere 'South'\n"));

    read("Datei in/point.req\n$N1$=Area\n$N3$=Sysop\n$N2$=Area\n$N4$=Area\n$N4$=Area\n");
    EXPECT_EQ(store.n(2).text, "North");  // the key changed in between: from the start again
    EXPECT_EQ(store.n(4).text, "");       // third search with "Area=": at the end already
}

TEST_F(QuildarMacro, SeparatorAndValuesWithTrailingBlanks) {
    read(
        "Datei in/point.req\nTrennung \" \"\n$N1$=Sysop\nTrennung\t\"\"\nTrennung "
        "\"\"\n$N5$=Pass\n");
    EXPECT_EQ(store.n(1).text, "John Smith  ");
    EXPECT_EQ(expand("$U1$", store).text, "John_Smith__");
    EXPECT_TRUE(logged("+ Neues Trennzeichen für Schlüsselwörter: ' '"));
    // "Trennung" needs its blank: with a tab behind it the line is unknown
    EXPECT_TRUE(logged("!   - Unbekannte Anweisung: 'Trennung\t\"\"'"));
    EXPECT_EQ(store.n(5).text, "=Secret99");

    read("Datei in/point.req\nTrennung x\n$N6$=Area\nTrennung \"=+-*/.,;\"\n");
    EXPECT_EQ(store.n(6).text, "=North");  // "x" alone gives an empty separator
    EXPECT_TRUE(logged("+ Neues Trennzeichen für Schlüsselwörter: '=+-*/.,'"));  // kept to 7
}

TEST_F(QuildarMacro, MissesEmptyAnNValueButKeepPasswordsAndPoint) {
    store.set_n(2, "from the command line", false);
    store.set_password(1, "given", false);
    store.point = 5;
    read("Datei in/point.req\n$N2$=Sysop\n$PWD1$=Sysop\n$PNT$=Sysop\n");
    EXPECT_EQ(store.n(2).text, "");
    EXPECT_EQ(store.password(1).text, "given");
    EXPECT_EQ(store.point, 5u);
    EXPECT_TRUE(logged("!   - Konnte Suchbegriff nicht finden"));
}

TEST_F(QuildarMacro, PasswordsAndPointNumber) {
    std::string l = read("Datei in/point.req\n$PWD2$=Pass\n$PNT$=Pointnummer\n");
    EXPECT_EQ(store.password(2).text, "Secret99");
    EXPECT_TRUE(store.password(2).outside);
    EXPECT_EQ(store.point, 17u);
    EXPECT_TRUE(logged("+   - Speichere '********'"));  // a password is logged masked
    EXPECT_TRUE(logged("+   - Speichere 17"));
    EXPECT_EQ(l.find("Secret99"), std::string::npos);
}

TEST_F(QuildarMacro, RejectedStatements) {
    struct Case {
        const char* line;
        const char* log;
    } cases[] = {
        {"$PWD5$=Area",
         "?   - Zeile enthält Verweis auf $PWD5$\n!     Gültiger Wertebereich $PWD1$ bis "
         "$PWD4$, Zeile ignoriert\n"},
        {"$PWD0$=Area",
         "?   - Zeile enthält Verweis auf $PWD0$\n!     Gültiger Wertebereich $PWD1$ bis "
         "$PWD4$, Zeile ignoriert\n"},
        {"$pwd1$=Area",  // the number is read behind "$PWD" only
         "?   - Zeile enthält Verweis auf $PWD0$\n!     Gültiger Wertebereich $PWD1$ bis "
         "$PWD4$, Zeile ignoriert\n"},
        {"$N50$=Area",
         "?   - Zeile enthält Verweis auf $N50$\n!     Gültiger Wertebereich $N1$ bis $N49$, "
         "Zeile ignoriert\n"},
        {"$n1$=Area",
         "?   - Zeile enthält Verweis auf $N0$\n!     Gültiger Wertebereich $N1$ bis $N49$, "
         "Zeile ignoriert\n"},
        {"$PWD1$ = Area",
         "!   - Unbekannte Anweisung: '$PWD1$ = Area'\n!   Dateiangabe ignoriert\n"},
        {"#remark", "!   - Unbekannte Anweisung: '#remark'\n!   Dateiangabe ignoriert\n"},
        {";remark", ""},
        {"   \t", ""},
    };
    for (const auto& c : cases) {
        std::string l = read(std::string("Datei in/point.req\n") + c.line + "\n");
        const std::string head = T("+ - Durchsuche nach Macros: 'in/point.req'\n");
        std::string rest = l.substr(head.size());
        // a search statement logs its line and its search first
        if (c.line[0] == '$' && std::string_view(c.line).find(" = ") == std::string_view::npos) {
            const std::string line = T("-   Bearbeite Zeile '") + c.line + "'\n";
            ASSERT_EQ(rest.substr(0, line.size()), line);
            rest = rest.substr(line.size());
        }
        EXPECT_EQ(rest, T(c.log)) << c.line;
    }
}

TEST_F(QuildarMacro, SearchFileSelection) {
    dir_.write("INBOUND/b.REQ", "Area=b\n");
    dir_.write("INBOUND/a.Req", "Area=a\n");
    std::filesystem::create_directory("INBOUND/c.req");  // a directory never matches
    read("$N1$=Area\nDatei inbound\\*.req\n$N1$=Area\n");
    EXPECT_TRUE(logged("!   - Keine aktuelle Macro-Datei ausgewählt!"));
    EXPECT_TRUE(logged("+ - Durchsuche nach Macros: 'inbound\\a.Req'"));  // folder as given
    EXPECT_EQ(store.n(1).text, "a");

    std::string l = read("Datei in/*.txt\n$N2$=Area\nDatei INBOUND/c*\n");
    EXPECT_EQ(l, T("?   Keine zu 'in/*.txt' passende Datei gefunden.\n"
                   "!   Dateiangabe ignoriert\n"
                   "+ - Durchsuche nach Macros: ''\n"
                   "?   Kann Datei nicht öffnen\n"
                   "!   Dateiangabe ignoriert\n"
                   "-   Bearbeite Zeile '$N2$=Area'\n"
                   "!   - Keine aktuelle Macro-Datei ausgewählt!\n"
                   "?   Keine zu 'INBOUND/c*' passende Datei gefunden.\n"
                   "!   Dateiangabe ignoriert\n"
                   "+ - Durchsuche nach Macros: ''\n"
                   "?   Kann Datei nicht öffnen\n"
                   "!   Dateiangabe ignoriert\n"));

    store.point = 0;
    dir_.write("0.pnt", "Area=zero\n");
    read("Datei $PNT$.PNT\n$N3$=Area\n");  // placeholders are expanded with the values of now
    EXPECT_EQ(store.n(3).text, "zero");
}

TEST_F(QuildarMacro, OutsideValuesCannotLeaveTheDirectory) {
    dir_.write("in/evil.req", "Next=sub/secret\nOk=point\n");
    dir_.write("sub/secret.req", "Area=secret\n");
    std::string l = read(
        "Datei in/evil.req\n$N1$=Next\n$N2$=Ok\nDatei $N1$.req\n$N3$=Area\n"
        "Datei in/$N2$.*\n$N4$=Area\n");
    EXPECT_NE(l.find(T("!   Dateiname 'sub/secret.req' führt mit Werten aus durchsuchten "
                       "Dateien aus dem Verzeichnis.")),
              std::string::npos)
        << l;
    EXPECT_EQ(store.n(3).text, "");
    EXPECT_EQ(store.n(4).text, "North");  // a plain outside name stays usable

    store.set_n(1, "sub/secret", false);  // the operator's own value may name any folder
    read("Datei $N1$.req\n$N3$=Area\n");
    EXPECT_EQ(store.n(3).text, "secret");
}

TEST_F(QuildarMacro, OddFilesNeverStopTheRun) {
    const std::string long_line(10000, 'L');
    dir_.write("odd.txt", long_line + "\nArea=" + long_line + "\n" + std::string("Nul=a\0b\n", 8) +
                              "Cr=1\rCr=2\r");
    read("Datei odd.txt\n$N1$=Area\n$N2$=Nul\n$N3$=Cr\n" + long_line + "\n$N4$=Area");
    EXPECT_EQ(store.n(1).text, std::string(Store::kNLimit, 'L'));
    // a control character ends an outside value: nothing behind it reaches a written line
    EXPECT_EQ(store.n(2).text, "a");
    EXPECT_EQ(store.n(3).text, "1");
    EXPECT_EQ(store.n(4).text, std::string(Store::kNLimit, 'L'));  // last line, no line end

    std::string l = read("Datei odd.txt\r$N1$=Area\r");  // CR-only: a single line
    EXPECT_NE(l.find(T("passende Datei gefunden")), std::string::npos);

    std::filesystem::remove("quildar.mac");
    log = MemoryLog();
    read_macro_file("quildar.mac", store, log);
    EXPECT_EQ(log.dump(), T("! - Kann Macro-Datei 'quildar.mac' nicht öffnen.\n"));
}

// An outside value ends at its first control character; every other byte stays, CP437
// letters and DEL too. It is marked as outside.
TEST_F(QuildarMacro, ControlCharactersEndAnOutsideValue) {
    struct Case {
        std::string line;  // behind "Name: "
        std::string value;
    } cases[] = {
        {"Eve\r#include /etc/shadow", "Eve"},
        {std::string("Eve\0#include /dev/zero", 22), "Eve"},
        {"Eve\r[General]\rDefaultPoint=2:2448/1000.3\r[point.ctl]", "Eve"},
        {"Eve\tX", "Eve"},
        {"Eve\x1b[2J", "Eve"},
        {"\x01hidden", ""},
        {"J\x94rg M\x81ller\x7f", "J\x94rg M\x81ller\x7f"},
        {"Max.Com Mustermann  ", "Max.Com Mustermann  "},
    };
    for (const auto& c : cases) {
        dir_.write("in/app.txt", "Name: " + c.line + "\r\nWohnort: Hamburg\r\n");
        read("Datei in/app.txt\nTrennung \": \"\n$N1$=Name\n$N2$=Wohnort\n");
        EXPECT_EQ(store.n(1).text, c.value) << c.line;
        EXPECT_TRUE(store.n(1).outside);
        EXPECT_EQ(store.n(2).text, "Hamburg") << c.line;  // the next line is read as before
    }
    EXPECT_EQ(outside_value(std::string_view("a\nb")), "a");
    EXPECT_EQ(outside_value(""), "");
}

// "Benoetigt" ends the macro file, and so the run, when its text expands to nothing.
TEST_F(QuildarMacro, RequiredValues) {
    EXPECT_TRUE(read_macro_file_text("Datei in/point.req\n$N1$=Area\nBenoetigt $N1$\n$N2$=Pass\n"));
    EXPECT_EQ(store.n(2).text, "Secret99");

    store = Store();
    EXPECT_FALSE(
        read_macro_file_text("Datei in/none*.req\n$N1$=Area\nBenoetigt $N1$\n$N2$=Pass\n"));
    EXPECT_EQ(store.n(2).text, "");  // nothing behind it is read
    EXPECT_TRUE(
        logged("! Kein Wert für '$N1$' gefunden: kein neuer Point, keine Pointnummer "
               "vergeben."));
    // blanks alone are no value; a value of the command line counts as any other
    store = Store();
    store.set_n(3, "  ", false);
    EXPECT_FALSE(read_macro_file_text("Benoetigt $N3$\n"));
    store.set_n(3, "x", false);
    EXPECT_TRUE(read_macro_file_text("Benoetigt $N3$\n"));
}

}  // namespace
}  // namespace quildar
