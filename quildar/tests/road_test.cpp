// The road of one new point through the whole program: macro file, registry, passwords,
// script editing a configuration, a control file and a started companion program.
#include <algorithm>
#include <filesystem>
#include <regex>

#include "child.h"
#include "e2e.h"

namespace quildar::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the whole program on prepared files and checks what it leaves behind: registry, edited and
// created files, log, printed output and exit code. RoadNode lays out one complete case in its
// constructor, and a test may overwrite single files before it calls run(). Values from the
// request file come first, then the number and the passwords, and then the script edits files and
// starts programs. Tests that need less begin with a plain Node and write the registry and script
// themselves.
struct RoadNode : Node {
    RoadNode() {
        dir.write("QUILDAR.TXT", "1 Sysop\r\n2 Meier\r\n");
        // The macro file asks for inbound\*.req, so this file is found only if the case of letters
        // and the kind of separator make no difference.
        dir.write("INBOUND/Point.REQ", "Name=Hans Meier\r\nSystem=Meier BBS\r\n");
        dir.write("quildar.mac",
                  "; the request file of the new point\r\n"
                  "Datei inbound\\*.req\r\n"
                  "$N1$=Name\r\n"
                  "$N2$=System\r\n");
        dir.write("mailer.cfg",
                  "; mailer\r\nPassword 2:240/5.1 AAAA\r\n; +++ QUILDAR-MARKE +++\r\n");
        // Order matters here: each "Datei" chooses the file for the "Schreibe" lines behind it,
        // and point.ctl must be complete before "Starte" hands it to the companion. The condition
        // compares "Meier BBS" with "meier bbs" and has to hold regardless of case.
        dir.write("quildar.cfg",
                  "Datei mailer.cfg\r\n"
                  "Schreibe Password 2:240/5.$PNT$ $PWD1$\r\n"
                  "Datei point.ctl\r\n"
                  "Schreibe Name=$U1$\r\n"
                  "Schreibe Address=2:240/5.$PNT$\r\n"
                  "Schreibe Password=$PWD2$\r\n"
                  "Starte companion.exe point.ctl\r\n"
                  "Wenn $N2$ = \"meier bbs\"\r\n"
                  "  Datei notes.txt\r\n"
                  "  Schreibe $N1$ ($CRC$($N1$))\r\n"
                  "Ende Wenn\r\n");
#ifdef _WIN32
        place_child(dir.path(), "companion.exe");  // copies its first argument to seen.ctl, 7
#else
        // The script starts companion.exe, but this file has no extension, so the test also relies
        // on the program finding the bare name. The copy in seen.ctl shows the control file as the
        // companion saw it, and 7 cannot be confused with the program's own exit code 1.
        dir.write("companion", "#!/bin/sh\ncat \"$1\" > seen.ctl\nexit 7\n");
        fs::permissions(dir / "companion", fs::perms::owner_all);
#endif
    }
};

TEST(QuildarRoad, OnePointFromRequestToCompanion) {
    RoadNode node;
    auto r = node.run({"-m", "-c"});
    EXPECT_EQ(r.exit_code, 1);  // the companion ended with 7: the point is half made
    auto log = node.log();
    std::smatch m;
    std::string result;
    for (const auto& l : log)
        if (l.rfind("+ Ergebnis:", 0) == 0) result = l;
    // The generated passwords are not known beforehand, so they are taken from the log. Only the
    // first two are captured, as the script writes no others. The match must stop the test on
    // failure because m[1] and m[2] are read next, and m points into result, which has to stay
    // unchanged until they are copied.
    ASSERT_TRUE(std::regex_match(
        result, m,
        std::regex(R"(\+ Ergebnis: Point-Nr\.: 3, PWD: (\w{8}), (\w{8}), \w{8}, \w{8})")))
        << result;
    const std::string pwd1 = m[1], pwd2 = m[2];

    // Numbers 1 and 2 are taken, so 3 is the lowest free one. It is appended as a line of its own
    // with the CR LF the file already uses.
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1 Sysop\r\n2 Meier\r\n3\r\n");
    EXPECT_EQ(node.dir.read("mailer.cfg"),
              "; mailer\r\nPassword 2:240/5.1 AAAA\r\nPassword 2:240/5.3 " + pwd1 +
                  "\r\n; +++ QUILDAR-MARKE +++\r\n");
    // $U1$ is the name with underscores for blanks, while notes.txt gets $N1$ with the blank kept.
    const std::string ctl = "Name=Hans_Meier\r\nAddress=2:240/5.3\r\nPassword=" + pwd2 + "\r\n";
    EXPECT_EQ(node.dir.read("point.ctl"), ctl);
    EXPECT_EQ(node.dir.read("seen.ctl"), ctl);  // the companion saw the finished file
    EXPECT_EQ(node.dir.read("notes.txt"), "Hans Meier (11104)\r\n");
    EXPECT_FALSE(node.dir.exists("quildar.$$$"));

    EXPECT_TRUE(in_order(
        log, {"+ Quildar v2.42, Programmstart", "+ Lade Macros.",
              "+ - Durchsuche nach Macros: 'inbound\\Point.REQ'", "+   - Speichere 'Hans Meier'",
              "+ Autokonfiguration aktiviert.", "- QUILDAR.TXT enthält 2 vergebene Pointnummern.",
              "+ Führe Autokonfiguration durch", "- Bearbeite Datei 'mailer.cfg'",
              "+   Neue Zeile: 'Password 2:240/5.3 ********'", "-   ...vor Textmarke eingefügt.",
              "- Erstelle neue Datei 'point.ctl'", "+   Starte companion.exe point.ctl ",
              "-   Returncode: 7", "-   Bedingung ist erfüllt.", "! Programmende (1)"}));
    EXPECT_EQ(log.back(), "! Programmende (1)");
    EXPECT_NE(r.out.find("\nBearbeite Datei 'mailer.cfg'..."), std::string::npos);
    // what a started program prints begins on a line of its own
    EXPECT_NE(r.out.find("\nErstelle neue Datei 'point.ctl'...\n"), std::string::npos);
    // the end of the run: the number, every program with its code, where the log is, and
    // the two commands that finish the point or take it off again
    const std::string summary = r.out.substr(r.out.find("Zusammenfassung:"));
    // The comparison covers everything from the heading to the end of the output. If the heading
    // were missing, find() would give npos and substr() would throw, which fails the test as well.
    EXPECT_EQ(summary,
              "Zusammenfassung:\n  Point-Nr.: 3\n  companion.exe: Returncode 7\n"
              "  Protokoll: " +
                  (node.dir / "quildar.log").string() +
                  "\n  Fertigstellen: quildar -weiter:3\n"
                  "  Austragen: quildar -del:3 -c -cfg:<Skript zum Austragen> (das Skript "
                  "nennt keines mit 'Rueckweg')\nProgrammende (1).\n");
    EXPECT_EQ(summary.find(pwd1), std::string::npos);  // the passwords stay in the log
}

// A run whose script lines and programs all succeed ends with 0; a failed line, a program
// not found or one that ended non-zero each give 1, and the summary names them.
TEST(QuildarRoad, FailuresAreSeenAtTheEnd) {
    const std::string yes = kTrue, no = kFalse;
    // The summary names a program without its arguments, so the command is cut at the first blank.
    // Without a blank, find() gives npos and the whole string is kept.
    const std::string yes_program = yes.substr(0, yes.find(' '));
    const std::string no_program = no.substr(0, no.find(' '));
    struct Case {
        std::string script;
        int code;
        std::string summary_line;
    } cases[] = {
        {"Datei ok.txt\r\nSchreibe x\r\nStarte " + yes + "\r\n\r\n", 0,
         "  " + yes_program + ": Returncode 0\n"},
        {"Starte " + no + "\r\n", 1, "  " + no_program + ": Returncode 1\n"},
        {"Starte nothere.exe\r\n", 1, "  nothere.exe: nicht gefunden\n"},
        {"Schreibe x\r\n", 1, "  Fehler in Zeile 'Schreibe x'\n"},
        {"Wenn $N1$\r\nEnde Wenn\r\n", 1, "  Fehler in Zeile 'Wenn $N1$'\n"},
        {"unknown\r\n", 0, "  Protokoll: "},  // an unknown line is a warning only
    };
    for (const auto& c : cases) {
        // Each case gets a new Node, so files and log entries of one script cannot satisfy the
        // checks of the next.
        Node node;
        node.dir.write("QUILDAR.TXT", "");
        node.dir.write("quildar.cfg", c.script);
        auto r = node.run({"-c"});
        EXPECT_EQ(r.exit_code, c.code) << c.script << r.out;
        EXPECT_NE(r.out.find(c.summary_line), std::string::npos) << c.script << r.out;
        EXPECT_TRUE(r.out.ends_with("Programmende (" + std::to_string(c.code) + ").\n"));
    }
}

TEST(QuildarRoad, DebugRunChangesNothingButCreatedFiles) {
    RoadNode node;
    const std::string mailer = node.dir.read("mailer.cfg");
    // With -scrn the registry and mailer.cfg stay as they are, yet the companion is really
    // started. -pwd:std makes each password "PNT" and the number, here PNT3, so seen.ctl can be
    // compared with a fixed text.
    auto r = node.run({"-m", "-c", "-scrn", "-pwd:std"});
    EXPECT_EQ(r.exit_code, 1);  // the companion's 7, as a real run would end
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1 Sysop\r\n2 Meier\r\n");
    EXPECT_EQ(node.dir.read("mailer.cfg"), mailer);
    // the companion read the control file written for the rehearsal; then it went
    EXPECT_FALSE(node.dir.exists("point.ctl"));
    EXPECT_EQ(node.dir.read("seen.ctl"),
              "Name=Hans_Meier\r\nAddress=2:240/5.3\r\nPassword=PNT3\r\n");
    EXPECT_FALSE(node.dir.exists("notes.txt"));
    EXPECT_FALSE(node.dir.exists("quildar.$$$"));
    // The new line shows PNT3 as four asterisks, one for each character, while the result line
    // gives the passwords in clear.
    for (const char* shown :
         {"\nNeue Zeile: 'Password 2:240/5.3 ****'...", "\nNeue Zeile vor Textmarke eingefügt.",
          "\n...am Ende angefügt.", "\n\nErgebnis: Point-Nr.: 3, PWD: PNT3, PNT3, PNT3, PNT3\n"})
        EXPECT_NE(r.out.find(T(shown)), std::string::npos) << shown;
}

TEST(QuildarRoad, MacroValuesComeBeforeTheRegistry) {
    RoadNode node;
    node.dir.write("quildar.mac",
                   "Datei inbound\\point.req\r\nTrennung \"=\"\r\n$PNT$=Name\r\n"
                   "$PWD1$=System\r\n");
    // System now stands before Name, but the macro file asks for Name first. The second search
    // still finds System because a changed key starts again at the top of the file. From "12
    // (wished)" only the leading digits become the point number.
    node.dir.write("INBOUND/Point.REQ", "System=secret\r\nName=12 (wished)\r\n");
    auto r = node.run({"-m"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1 Sysop\r\n2 Meier\r\n");  // number given: untouched
    auto log = node.log();
    EXPECT_TRUE(contains(log, "+   - Speichere 12"));
    EXPECT_TRUE(contains(log, "+   - Speichere '******'"));
    // The last log entry is the end of the program, so the result is the one before it.
    const std::string result = log[log.size() - 2];
    EXPECT_EQ(result.rfind("+ Ergebnis: Point-Nr.: 12, PWD: secret, ", 0), 0u) << result;

    node.dir.write("quildar.mac", "$N1$=x\r\n");
    // A macro file that cannot be opened is reported, but unlike a failed script line it does not
    // change the exit code.
    r = node.run({"-m", "-macro:missing.mac"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(contains(node.log(), "+ Alternative Macro-Datei vorgegeben: 'missing.mac'"));
    EXPECT_TRUE(contains(node.log(), "! - Kann Macro-Datei 'missing.mac' nicht öffnen."));
    // The text compared stops before the umlaut, so the check does not depend on the encoding of
    // the output.
    EXPECT_NE(r.out.find("\n- Kann Macro-Datei 'missing.mac' nicht "), std::string::npos);
}

// The searched values reach "Starte" and "Datei" through $N1$ and $N2$ and must remain plain text
// in both. Each command inside the first value would create a file with a known name if a shell
// ran it, so the absence of those files is what counts.
TEST(QuildarRoad, ARequestFileCannotInjectShellSyntax) {
    Node node;
#ifdef _WIN32
    const std::string evil = "x & type nul > pwned %COMSPEC% ^& type nul > pwned2";  // cmd.exe's
#else
    const std::string evil = "x; touch pwned $(touch pwned2) `touch pwned3`";
#endif
    node.dir.write("QUILDAR.TXT", "");
    node.dir.write("point.req", "Name=" + evil + "\r\nDir=../etc\r\n");
    node.dir.write("quildar.mac", "Datei point.req\r\n$N1$=Name\r\n$N2$=Dir\r\n");
    node.dir.write("quildar.cfg",
                   "Starte echo $N1$ > names.txt\r\nDatei $N2$/passwd\r\nSchreibe x\r\n");
    auto r = node.run({"-m", "-c"}, {});
    EXPECT_EQ(r.exit_code, 1);  // the refused "Datei" line failed
    for (const char* name : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(node.dir.exists(name));
    auto log = node.log();
#ifdef _WIN32
    // cmd.exe expands variables before it reads a line: the line with the searched value is
    // never handed to it
    EXPECT_FALSE(node.dir.exists("names.txt"));
    const auto started =
        std::find(log.begin(), log.end(), T("+   Starte echo " + evil + " > names.txt"));
    // The refusal must be the entry directly behind the start line, so both have to exist before
    // started[1] is read.
    ASSERT_TRUE(started != log.end() && started + 1 != log.end());
    EXPECT_TRUE(started[1].starts_with(T("!   Werte aus durchsuchten Dateien können nicht sicher")))
        << started[1];
    EXPECT_TRUE(started[1].ends_with(T("übergeben werden. Zeile nicht ausgeführt."))) << started[1];
    EXPECT_TRUE(in_order(log, {"!   Dateiname '../etc/passwd' führt mit Werten aus durchsuchten "
                               "Dateien aus dem Verzeichnis. Datei-Angabe ignoriert.",
                               "!   Keine aktuelle Datei gewählt."}));
#else
    // echo prints the value literally and adds the line end, while the "> names.txt" written in
    // the script still redirects.
    EXPECT_EQ(node.dir.read("names.txt"), evil + "\n");
    // After the refused "Datei" no file is chosen, so the "Schreibe" behind it fails too and
    // writes nothing.
    EXPECT_TRUE(in_order(log, {"+   Starte echo " + evil + " > names.txt", "-   Returncode: 0",
                               "!   Dateiname '../etc/passwd' führt mit Werten aus durchsuchten "
                               "Dateien aus dem Verzeichnis. Datei-Angabe ignoriert.",
                               "!   Keine aktuelle Datei gewählt."}));
#endif
}

TEST(QuildarRoad, Utf8TerminalGetsUtf8AndFilesStayCp437) {
    Node node;
    node.dir.write("QUILDAR.TXT", "");
    node.dir.write("quildar.cfg", "Datei out.txt\r\nSchreibe $N1$\r\n");
    support::RunOptions utf8;
    utf8.c_locale = false;
    utf8.env = {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}};
    auto r = node.run({"-c", "-n1:Müller"}, utf8);
    EXPECT_EQ(r.exit_code, 0);
    // In the written file the ü is the single CP437 byte 0x81, although the terminal's locale is
    // UTF-8.
    EXPECT_EQ(node.dir.read("out.txt"), "M\x81ller\r\n");
    EXPECT_TRUE(contains(node.log(), "+ Speichere 'Müller' als $N1$"));
    // Without options the program prints its help, which has an umlaut to compare.
    r = node.run({}, utf8);
#ifdef _WIN32
    // redirected output on Windows is the CP437 bytes, whatever the locale
    EXPECT_NE(r.out.find(T("\n-cfg:   Ändern des Namens von QUILDAR.CFG")), std::string::npos);
#else
    EXPECT_NE(r.out.find("\n-cfg:   Ändern des Namens von QUILDAR.CFG"), std::string::npos);
#endif
}

}  // namespace
}  // namespace quildar::e2e
