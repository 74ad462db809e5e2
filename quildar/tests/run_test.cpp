// Whole runs: help text, log, point registry, passwords and return codes.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>

#include "e2e.h"

namespace quildar::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kHelp =
    "\nKommandozeilenparameter:\n"
    "\n-c      Automatische Konfiguration anhand von QUILDAR.CFG"
    "\n-cfg:   Ändern des Namens von QUILDAR.CFG"
    "\n-m      Makros einlesen aus QUILDAR.MAC"
    "\n-macro: Ändern des Namens von QUILDAR.MAC"
    "\n-nx:    Makro $Nx$ aus Kommandozeile auslesen."
    "\n-pnt:   Pointnummer aus Kommandozeile auslesen."
    "\n-pwd:   Passwort aus der Kommandozeile auslesen."
    "\n-l:     Namen des LOGFiles (QUILDAR.LOG) ändern."
    "\n-scrn   Debug-Modus, Ergebnisse werden auf dem Bildschirm ausgegeben.\n"
    "\nKeine Aktionen auszuführen, Programm beendet.\n";

struct Result {
    unsigned point = 0;
    std::vector<std::string> pwd;
};

// The last result line of a log.
Result result_of(const std::vector<std::string>& log) {
    static const std::regex line(R"(\+ Ergebnis: Point-Nr\.: (\d+), PWD: (.*), (.*), (.*), (.*))");
    for (auto l = log.rbegin(); l != log.rend(); ++l) {
        std::smatch m;
        if (std::regex_match(*l, m, line))
            return {static_cast<unsigned>(std::stoul(m[1].str())), {m[2], m[3], m[4], m[5]}};
    }
    ADD_FAILURE() << "no result line";
    return {};
}

TEST(QuildarRun, WithoutAnActionPrintsTheHelpText) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-pnt:5", "-pwd:x", "-n1:a", "-l:quildar.log"}}) {
        Node node;
        auto r = node.run(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.substr(0, 14), "\nQuildar v2.42");
        ASSERT_GE(r.out.size(), T(kHelp).size());
        EXPECT_EQ(r.out.substr(r.out.size() - T(kHelp).size()), T(kHelp));
        auto log = node.log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "+ Quildar v2.42, Programmstart");
        EXPECT_EQ(log.back(), T("- Keine Aktionen auszuführen, Programm beendet."));
        EXPECT_FALSE(node.dir.exists("QUILDAR.TXT"));
    }
}

TEST(QuildarRun, LogIsOwnerOnlyAndEachRunBeginsWithAnEmptyLine) {
    Node node;
    node.dir.write("QUILDAR.TXT", "");
    node.dir.write("quildar.cfg", "");
    ASSERT_EQ(node.run({"-c"}).exit_code, 0);
    ASSERT_EQ(node.run({"-c"}).exit_code, 0);
    EXPECT_TRUE(support::owners_alone(node.dir / "quildar.log"));
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(::stat((node.dir / "quildar.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    const std::string text = node.dir.read("quildar.log");
    EXPECT_EQ(text.substr(0, 4), "\r\n\r\n");  // the opening line feed, then the first entry
    EXPECT_NE(text.find("Programmende (0)\r\n\r\n+ "), std::string::npos);  // the second run
    EXPECT_NE(text.back(), '\n');  // a line ends only when the next one begins
    auto log = node.log();
    EXPECT_TRUE(
        in_order(log, {"+ Quildar v2.42, Programmstart", "+ Autokonfiguration aktiviert.",
                       "- QUILDAR.TXT enthält 0 vergebene Pointnummern.", "- Programmende (0)",
                       "+ Quildar v2.42, Programmstart",
                       "- QUILDAR.TXT enthält 1 vergebene Pointnummern.", "- Programmende (0)"}));
    EXPECT_EQ(result_of(log).point, 2u);
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1\r\n2\r\n");
}

// A script that cannot be opened would leave a number given out to a point that nobody set
// up: the run ends before the registry, with a code of its own.
TEST(QuildarRun, ScriptThatCannotBeOpenedGivesOutNoNumber) {
    Node node;
    node.dir.write("QUILDAR.TXT", "1\r\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-c"}, {"-c", "-cfg:nothere.cfg", "-pnt:7"}}) {
        auto r = node.run(args);
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_NE(r.out.find("Keine Pointnummer vergeben."), std::string::npos) << r.out;
        EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1\r\n");
        auto log = node.log();
        EXPECT_TRUE(in_order(log, {"! Die Configdatei kann nicht geöffnet werden, Programmende.",
                                   "! Keine Pointnummer vergeben.", "! Programmende (4)"}));
        // the console says what happens: the run ends, no number given out
        EXPECT_NE(r.out.find("Kommandozeilenparameter -c: Programmende, keine Pointnummer "
                             "vergeben."),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("ignoriert"), std::string::npos) << r.out;
        EXPECT_FALSE(contains(log, "+ Ergebnis: Point-Nr.: 7, PWD: "));
        for (const auto& l : log) EXPECT_EQ(l.find("Ergebnis"), std::string::npos) << l;
    }
}

TEST(QuildarRun, RegistryGivesTheLowestFreeNumberAndKeepsItsLineEnds) {
    struct Case {
        const char* before;
        const char* after;
        const char* count;
    } cases[] = {
        {"", "1\r\n", "0"},
        {"1\r\n2\r\n4\r\n", "1\r\n2\r\n4\r\n3\r\n", "3"},
        // LF-only and no final line end: the number stands on a line of its own, and the
        // registry keeps ending without a line end
        {"1\n2\n4", "1\n2\n4\n3", "3"},
        {"17 Meier\r\n   5\r\n\r\n1\r\n2", "17 Meier\r\n   5\r\n\r\n1\r\n2\r\n3", "5"},
    };
    for (const auto& c : cases) {
        Node node;
        node.dir.write("QUILDAR.TXT", c.before);
        node.dir.write("quildar.cfg", "");
        auto r = node.run({"-c"});
        EXPECT_EQ(r.exit_code, 0) << c.before;
        EXPECT_EQ(node.dir.read("QUILDAR.TXT"), c.after) << c.before;
        auto log = node.log();
        EXPECT_TRUE(contains(
            log, std::string("- QUILDAR.TXT enthält ") + c.count + " vergebene Pointnummern."));
    }
}

TEST(QuildarRun, GivenPointNumberLeavesTheRegistryAlone) {
    Node node;  // no registry at all
    node.dir.write("quildar.cfg", "");
    auto r = node.run({"-pnt:1:2/3.17", "-c"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(node.dir.exists("QUILDAR.TXT"));
    EXPECT_EQ(result_of(node.log()).point, 17u);

    node.dir.write("QUILDAR.TXT", "17\r\n");
    EXPECT_EQ(node.run({"-c", "-pnt:17"}).exit_code, 0);
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "17\r\n");
}

TEST(QuildarRun, DebugModeReadsTheRegistryButLeavesItAsItWas) {
    Node node;
    node.dir.write("QUILDAR.TXT", "1\r\n2\r\n");
    auto r = node.run({"-scrn", "-pwd:abc"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("\nQuildar v2.42, Programmstart.\nAusgabe erfolgt am Bildschirm!"),
              std::string::npos);
    EXPECT_NE(r.out.find("\n\nErgebnis: Point-Nr.: 3, PWD: abc, abc, abc, abc\n"),
              std::string::npos);
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1\r\n2\r\n");
    EXPECT_EQ(node.run({"-scrn"}).exit_code, 0);
    EXPECT_EQ(result_of(node.log()).point, 3u);
}

TEST(QuildarRun, RegistryFailuresEndTheRunWithTheirCodes) {
    std::string full;
    for (int n = 1; n <= 65535; ++n) full += std::to_string(n) + "\r\n";
    struct Case {
        std::string registry;  // "" = none; "->" + path = a symbolic link
        int code;
        const char* console;
        std::vector<std::string> log;
    } cases[] = {
        {"",
         255,
         "\n\nQUILDAR.TXT kann nicht im aktuellen Verzeichnis geöffnet werden.\nProgrammende "
         "(255).",
         {"! QUILDAR.TXT nicht gefunden, Programmende (255)"}},
        {full,
         253,
         "\n\nEs konnte keine neue Pointnummer vergeben werden.\nAlle Pointnummern sind belegt!",
         {"! Keine neue Pointnummer vergeben, alle belegt!", "! Programmende (253)"}},
        // readable, but nobody can write to it (not even root)
        {"->/proc/version",
         254,
         "\nIn QUILDAR.TXT konnte nicht geschrieben werden!",
         {"! In QUILDAR.TXT konnte nicht geschrieben werden!",
          "! QUILDAR.TXT konnte nicht aktualisiert werden!", "! Programmende (254)"}},
    };
    for (const auto& c : cases) {
        Node node;
        if (c.registry.rfind("->", 0) == 0) {
#ifdef _WIN32
            // a symbolic link needs a right of its own on Windows: a read-only file is the one
            // nobody writes to there
            node.dir.write("QUILDAR.TXT", "1\r\n");
            fs::permissions(node.dir / "QUILDAR.TXT", fs::perms(0444));
#else
            fs::create_symlink(c.registry.substr(2), node.dir / "QUILDAR.TXT");
#endif
        } else if (!c.registry.empty())
            node.dir.write("QUILDAR.TXT", c.registry);
        node.dir.write("quildar.cfg", "Datei x.txt\r\nSchreibe y\r\n");
        auto r = node.run({"-c", "-pwd:std"});
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_NE(r.out.find(T(c.console)), std::string::npos) << r.out;
        auto log = node.log();
        EXPECT_TRUE(in_order(log, c.log));
        EXPECT_EQ(log.back(), T(c.log.back()));  // the run ends there
        EXPECT_FALSE(contains(log, "- Programmende (0)"));
        EXPECT_FALSE(node.dir.exists("x.txt"));  // the script did not run
        if (c.code == 253) {
            EXPECT_EQ(node.dir.read("QUILDAR.TXT"), full);
        }
    }
}

TEST(QuildarRun, PasswordsAreCompleted) {
    Node node;
    node.dir.write("QUILDAR.TXT", "");
    node.dir.write("quildar.cfg", "");
    node.run({"-c", "-pwd:std", "-pnt:17"});
    auto log = node.log();
    EXPECT_TRUE(in_order(log, {"+ Vergebe Standardpasswort Nr. 0 für neuen Point",
                               "+ Vergebe Standardpasswort Nr. 1 für neuen Point",
                               "+ Vergebe Standardpasswort Nr. 2 für neuen Point",
                               "+ Vergebe Standardpasswort Nr. 3 für neuen Point",
                               "+ Ergebnis: Point-Nr.: 17, PWD: PNT17, PNT17, PNT17, PNT17"}));

    node.run({"-c", "-std:xy", "-pwd:StD", "-pnt:123456789"});
    EXPECT_EQ(result_of(node.log()).pwd[2], "XY123456");  // kept to 8 characters

    node.run({"-c", "-pwd:abcdefghijk"});
    EXPECT_EQ(result_of(node.log()).pwd[0], "abcdefgh");

    node.run({"-c", "-pwd:"});
    Result random = result_of(node.log());
    std::set<std::string> distinct;
    for (const auto& p : random.pwd) {
        EXPECT_TRUE(std::regex_match(p, std::regex("[0-9A-Z]{8}"))) << p;
        distinct.insert(p);
    }
    EXPECT_EQ(distinct.size(), 4u);
    // the password given on the command line is not written to the log in the clear
    for (const auto& l : node.log())
        if (l.find("vorgegeben") != std::string::npos) {
            EXPECT_EQ(l.find("abcdefgh"), std::string::npos);
        }
}

TEST(QuildarRun, ConcurrentRunsGiveOutDifferentNumbers) {
    Node node;
    // a long registry widens the time between reading it and appending to it
    std::string registry = "2\r\n";
    for (int i = 0; i < 200000; ++i) registry += "70000 blocks nothing\r\n";
    node.dir.write("QUILDAR.TXT", registry);
    node.dir.write("quildar.cfg", "");
    constexpr int kRuns = 8;
#ifdef _WIN32
    // no /bin/sh: the runs start from threads of their own, released together
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < kRuns; ++i) runs.push_back({"-c", "-l:run" + std::to_string(i) + ".log"});
    for (const int code : runs_at_once(node, runs)) EXPECT_EQ(code, 0);
#else
    // started from one shell, so that the runs begin as close together as possible
    std::string script;
    for (int i = 0; i < kRuns; ++i)
        script += "\"$QUILDAR\" -c -l:run" + std::to_string(i) + ".log >/dev/null & ";
    script += "wait";
    support::RunOptions options;
    options.cwd = node.dir.path();
    options.env = {{"QUILDAR", support::program("quildar").string()}};
    ASSERT_EQ(support::run("/bin/sh", {"-c", script}, options).exit_code, 0);
#endif
    std::set<unsigned> given;
    for (int i = 0; i < kRuns; ++i) {
        EXPECT_TRUE(contains(node.log("run" + std::to_string(i) + ".log"), "- Programmende (0)"));
        given.insert(result_of(node.log("run" + std::to_string(i) + ".log")).point);
    }
    EXPECT_EQ(given, (std::set<unsigned>{1, 3, 4, 5, 6, 7, 8, 9}));
    auto lines = support::lines_of(node.dir.read("QUILDAR.TXT"));
    EXPECT_EQ(lines.size(), 200009u);  // the old lines and eight new ones
}

TEST(QuildarRun, UnwritableLogIsReportedForEveryMessageAndTheRunGoesOn) {
    Node node;
    node.dir.write("QUILDAR.TXT", "");
    node.dir.write("quildar.cfg", "");
    fs::create_directory(node.dir / "logdir");
    auto r = node.run({"-c", "-l:logdir", "-pwd:secret"});
    // the number is given out, and the operator learns it and the passwords all the same
    EXPECT_EQ(r.exit_code, 2);
    const std::string notice = "\nLogfile kann nicht erstellt werden.";
    std::size_t count = 0;
    for (std::size_t at = r.out.find(notice); at != std::string::npos;
         at = r.out.find(notice, at + 1))
        ++count;
    // start, passwords, script, registry count, result line, script start, end (a script
    // without a command keeps no values)
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1\r\n");
    EXPECT_NE(r.out.find("Ergebnis: Point-Nr.: 1, PWD: secret, secret, secret, secret"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Programmende (2)."), std::string::npos) << r.out;
}

// A log that opens but takes no byte (a full disk): said once on the console, the result
// shown there, and a code of its own.
TEST(QuildarRun, LogOnAFullDiskLosesNoResult) {
#ifdef _WIN32
    GTEST_SKIP() << "/dev/full is POSIX's";
#endif
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Node node;
    node.dir.write("QUILDAR.TXT", "3\r\n");
    auto r = node.run({"-m", "-l:/dev/full", "-pwd:pw"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "3\r\n1\r\n");
    EXPECT_NE(r.out.find("\nLogfile '/dev/full' kann nicht geschrieben werden.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Ergebnis: Point-Nr.: 1, PWD: pw, pw, pw, pw"), std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with("Programmende (2).\n")) << r.out;
}

TEST(QuildarRun, OnlyTheFirstLogNameIsUsed) {
    Node node;
    node.dir.write("QUILDAR.TXT", "");
    node.run({"-l:first.log", "-c", "-L:second.log"});
    EXPECT_TRUE(node.dir.exists("first.log"));
    EXPECT_FALSE(node.dir.exists("second.log"));
    EXPECT_FALSE(node.dir.exists("quildar.log"));
    auto log = node.log("first.log");
    for (const auto& l : log) EXPECT_EQ(l.find("second.log"), std::string::npos) << l;
}

// -del: takes a number out of the registry, after the script has taken the point out of
// everything else; a script that failed leaves the number where it is. Anything but a
// plain number is refused before anything is read or changed: an address would name the
// point of its zone.
TEST(QuildarRun, ANumberIsTakenOutAgain) {
    const std::string registry = "1 Anna\r\n2 Bernd\r\n 3 Clara\r\n30 Dora\r\n";
    const std::string removal = "Datei mailer.cfg\r\nLoesche Zeile node $PNT$\r\n";
    const char* const mailer = "node 2\r\nnode 3\r\nnode 30\r\n";
    struct Case {
        std::vector<std::string> args;
        std::string script;
        int code;
        std::string registry_after;
        const char* mailer_after;
        const char* says;
    } cases[] = {
        {{"-del:3", "-c", "-cfg:weg.cfg"},
         removal,
         0,
         "1 Anna\r\n2 Bernd\r\n30 Dora\r\n",
         "node 2\r\nnode 30\r\n",
         "Point-Nr. 3 ausgetragen: aus den Produkten und aus QUILDAR.TXT."},
        {{"-del:3"},
         "",
         0,
         "1 Anna\r\n2 Bernd\r\n30 Dora\r\n",
         mailer,
         "Point-Nr. 3 aus QUILDAR.TXT ausgetragen (kein Skript)."},
        {{"-del:3", "-c", "-cfg:weg.cfg", "-scrn"},
         removal,
         0,
         registry,
         mailer,
         "Point-Nr. 3: Probe des Austragens, nichts geändert."},
        {{"-del:3", "-c", "-cfg:weg.cfg"},
         removal + "Starte " + std::string(kFalse) + "\r\n",
         1,
         registry,
         "node 2\r\nnode 30\r\n",
         "Point-Nr. 3 nicht ausgetragen: bleibt in QUILDAR.TXT."},
        {{"-del:4", "-c", "-cfg:weg.cfg"},
         removal,
         5,
         registry,
         mailer,
         "Point-Nr. 4 steht nicht in QUILDAR.TXT, nichts ausgetragen."},
        // the zone of an address, nothing, zero, a word, a number too large
        {{"-del:2:2448/1000.3", "-c", "-cfg:weg.cfg"},
         removal,
         6,
         registry,
         mailer,
         "-del: braucht eine Pointnummer von 1 bis 65535, nicht '2:2448/1000.3'."},
        {{"-del:2:2448/1000", "-c", "-cfg:weg.cfg"},
         removal,
         6,
         registry,
         mailer,
         "nicht '2:2448/1000'"},
        {{"-del:", "-c", "-cfg:weg.cfg"}, removal, 6, registry, mailer, "nicht ''"},
        {{"-del:0", "-c", "-cfg:weg.cfg"}, removal, 6, registry, mailer, "nicht '0'"},
        {{"-del:x", "-m", "-c", "-cfg:weg.cfg"}, removal, 6, registry, mailer, "nicht 'x'"},
        {{"-del:70000", "-c", "-cfg:weg.cfg"}, removal, 6, registry, mailer, "nicht '70000'"},
        {{"-del:3 ", "-c", "-cfg:weg.cfg"}, removal, 6, registry, mailer, "nicht '3 '"},
        // the add script is never the one that takes a point off
        {{"-del:3", "-c"},
         removal,
         7,
         registry,
         mailer,
         "-del: mit -c braucht das Skript zum Austragen (-cfg:), nicht quildar.cfg."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.script);
        Node node;
        node.dir.write("QUILDAR.TXT", registry);
        node.dir.write("mailer.cfg", mailer);
        node.dir.write("weg.cfg", c.script);
        node.dir.write("quildar.cfg", c.script);
        auto r = node.run(c.args);
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        EXPECT_EQ(node.dir.read("QUILDAR.TXT"), c.registry_after);
        EXPECT_EQ(node.dir.read("mailer.cfg"), c.mailer_after);
        EXPECT_NE(r.out.find(T(c.says)), std::string::npos) << r.out;
        auto log = node.log();
        for (const auto& l : log) EXPECT_EQ(l.find("Ergebnis"), std::string::npos) << l;
        if (c.code >= 6) {
            EXPECT_TRUE(contains(log, "! Programmende (" + std::to_string(c.code) + ")"));
            EXPECT_FALSE(contains(log, "+ Autokonfiguration aktiviert."));
        }
    }
}

// A registry that the removal could not change is refused before the script takes the
// point off anything, in the real run and in its rehearsal alike; so is an add's.
TEST(QuildarRun, AReadOnlyRegistryIsRefusedBeforeTheScript) {
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"-del:3", "-c", "-cfg:weg.cfg"}},
        {{"-del:3", "-c", "-cfg:weg.cfg", "-scrn"}},
        {{"-c", "-cfg:weg.cfg"}},
        {{"-c", "-cfg:weg.cfg", "-scrn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Node node;
        node.dir.write("QUILDAR.TXT", "1\r\n3\r\n");
        node.dir.write("mailer.cfg", "node 3\r\n");
        node.dir.write("weg.cfg", "Datei mailer.cfg\r\nLoesche Zeile node 3\r\nSchreibe x\r\n");
        fs::permissions(node.dir / "QUILDAR.TXT", fs::perms(0444));
        auto r = node.run(c.args);
        EXPECT_EQ(r.exit_code, 254) << r.out;
        EXPECT_EQ(node.dir.read("mailer.cfg"), "node 3\r\n");
        EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1\r\n3\r\n");
        EXPECT_FALSE(contains(node.log(), "+ Führe Autokonfiguration durch"));
    }
}

// An add and the removal of the same number give the registry back byte for byte, also
// when its last line had no line end.
TEST(QuildarRun, AnAddAndItsRemovalGiveTheRegistryBack) {
    struct Case {
        const char* before;
        const char* number;
    } cases[] = {{"1\r\n2\r\n", "3"}, {"1\r\n2", "3"}, {"1\n2", "3"}, {"", "1"}, {"1 Anna", "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Node node;
        node.dir.write("QUILDAR.TXT", c.before);
        node.dir.write("leer.cfg", "");
        const auto added = node.run({"-c", "-cfg:leer.cfg"});
        ASSERT_EQ(added.exit_code, 0) << added.out;
        EXPECT_NE(added.out.find(std::string("Point-Nr.: ") + c.number), std::string::npos);
        EXPECT_NE(node.dir.read("QUILDAR.TXT"), c.before);
        const auto removed = node.run({std::string("-del:") + c.number});
        EXPECT_EQ(removed.exit_code, 0) << removed.out;
        EXPECT_EQ(node.dir.read("QUILDAR.TXT"), c.before);
    }
}

// --help and --version answer on standard output and write nothing, not even the log.
TEST(QuildarRun, HelpAndVersionWriteNothing) {
    Node node;
    auto r = node.run({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Quildar v2.42\n");
    r = node.run({"-c", "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("-del:"), std::string::npos);
    EXPECT_NE(r.out.find(T("\n-cfg:   Ändern des Namens von QUILDAR.CFG")), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\n"));
    EXPECT_TRUE(fs::is_empty(node.dir.path()));
}

}  // namespace
}  // namespace quildar::e2e
