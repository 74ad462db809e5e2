// The script interpreter on real files: markers, the four write commands, file selection,
// blocks, program start, and the rules for outside values.
#include "script.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "log.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "settings.h"
#include "store.h"
#include "tests/support/in_dir.h"

namespace quildar {
namespace {

namespace fs = std::filesystem;
using platform::T;

const char* const kThree = "A\r\n; +++ QUILDAR-MARKE +++ tail\r\nB\r\n";

class QuildarScript : public support::InDir {
  protected:
    void SetUp() override {
        support::InDir::SetUp();
        support::set_env("COMSPEC", nullptr);
    }
    // Runs a script made of `text` and returns its log.
    std::string run(const std::string& text) {
        dir_.write("quildar.cfg", text);
        platform::File f;
        EXPECT_TRUE(platform::File::open("quildar.cfg", platform::kRead, &f).ok());
        log = MemoryLog();
        Script script(store, settings, log);
        script.run(f);
        report = script.report();
        return log.dump();
    }
    bool logged(std::string_view entry) const {
        return log.dump().find(T(entry)) != std::string::npos;
    }
#ifndef _WIN32
    void executable(const std::string& name, const std::string& body) {
        dir_.write(name, "#!/bin/sh\n" + body);
        fs::permissions(dir_ / name, fs::perms::owner_all);
    }
#endif
    Store store;
    Settings settings;
    MemoryLog log;
    ScriptReport report;  // of the last run
};

TEST_F(QuildarScript, FourWriteCommandsOnTheThreeLineFile) {
    struct Case {
        const char* command;
        const char* result;
    } cases[] = {
        {"Schreibe X", "A\r\nX\r\n; +++ QUILDAR-MARKE +++ tail\r\nB\r\n"},
        {"Naechste Zeile X", "A\r\n; +++ QUILDAR-MARKE +++ tail\r\nX\r\nB\r\n"},
        {"Ende Zeile X", "A\r\n; +++ QUILDAR-MARKE +++ tailX\r\nB\r\n"},
        {"Anfuegen X", "A\r\n; +++ QUILDAR-MARKE +++X tail\r\nB\r\n"},
        {"Schreibe   X", "A\r\n  X\r\n; +++ QUILDAR-MARKE +++ tail\r\nB\r\n"},
        {"SCHREIBE", "A\r\n\r\n; +++ QUILDAR-MARKE +++ tail\r\nB\r\n"},
    };
    for (const auto& c : cases) {
        dir_.write("mailer.cfg", kThree);
        run(std::string("Datei mailer.cfg\r\n") + c.command + "\r\n");
        EXPECT_EQ(dir_.read("mailer.cfg"), c.result) << c.command;
        EXPECT_FALSE(dir_.exists("quildar.$$$"));
    }
    EXPECT_EQ(run("Datei mailer.cfg\nNaechste Zeile X\n"),
              T("+ Führe Autokonfiguration durch\n"
                "+   Bearbeite Zeile 'Datei mailer.cfg'\n"
                "- Bearbeite Datei 'mailer.cfg'\n"
                "+   Bearbeite Zeile 'Naechste Zeile X'\n"
                "+   Neue Zeile: 'X'\n"
                "-   ...in neuer Zeile nach der Textmarke eingefügt.\n"));
}

TEST_F(QuildarScript, MarkerLinesAndLineEnds) {
    struct Case {
        const char* before;
        const char* script;
        const char* after;
    } cases[] = {
        // every marker line, lower case counts, a blank in front does not
        {"; +++ quildar-marke +++\n x\n ; +++ QUILDAR-MARKE +++\n; +++ QUILDAR-MARKE +++\n",
         "Schreibe X\n",
         "X\n; +++ quildar-marke +++\n x\n ; +++ QUILDAR-MARKE +++\nX\n; +++ QUILDAR-MARKE +++\n"},
        // a LF-only file stays LF-only
        {"A\n; +++ QUILDAR-MARKE +++\n", "Naechste Zeile X\n", "A\n; +++ QUILDAR-MARKE +++\nX\n"},
        // no marker: the line goes to the end, and so does the next, marker or not
        {"A\r\n#MARK\r\n", "Schreibe X\nTextmarke #MARK\nSchreibe Y\n", "A\r\n#MARK\r\nX\r\nY\r\n"},
        // a last line without a line end: what is written behind it stands on its own line,
        // and the file keeps ending without a line end (a removal then gives it back)
        {"A\n; +++ QUILDAR-MARKE +++", "Naechste Zeile X\n", "A\n; +++ QUILDAR-MARKE +++\nX"},
        {"A\r\nB", "Textmarke none\nSchreibe X\nSchreibe Y\n", "A\r\nB\r\nX\r\nY"},
        {"A\n; +++ QUILDAR-MARKE +++", "Schreibe X\n", "A\nX\n; +++ QUILDAR-MARKE +++"},
        {"A\n; +++ QUILDAR-MARKE +++", "Ende Zeile X\n", "A\n; +++ QUILDAR-MARKE +++X"},
        {"A\n; +++ QUILDAR-MARKE +++ t", "Anfuegen X\n", "A\n; +++ QUILDAR-MARKE +++X t"},
        // an empty marker makes every line a marker line
        {"A\nB\n", "Textmarke \nSchreibe -\n", "-\nA\n-\nB\n"},
        // a marker longer than any line finds none
        {"AB\n", "Textmarke ABC\nAnfuegen X\n", "AB\nX\n"},
        // an empty file
        {"", "Schreibe X\nSchreibe Y\n", "X\r\nY\r\n"},
        // a file without any line end (CR alone ends no line)
        {"A\rB", "Naechste Zeile X\n", "A\rB\r\nX"},
        // each command works on the file as the one before left it
        {"M\n", "Textmarke M\nSchreibe 1\nSchreibe 2\nNaechste Zeile 3\n", "1\n2\nM\n3\n"},
    };
    for (const auto& c : cases) {
        dir_.write("f.txt", c.before);
        run(std::string("Datei f.txt\n") + c.script);
        EXPECT_EQ(dir_.read("f.txt"), c.after) << c.before << " | " << c.script;
    }
}

TEST_F(QuildarScript, LongAndBinaryLinesAreCopiedWhole) {
    const std::string longline(5000, 'L');
    // the marker text in the middle of a long line marks nothing
    const std::string middle = std::string(1023, 'x') + "; +++ QUILDAR-MARKE +++";
    const std::string binary("\0\x01\xff\r\x1a", 5);
    dir_.write("f.txt", longline + "\r\n" + middle + "\r\n" + binary +
                            "\r\n; +++ QUILDAR-MARKE +++" + longline + "\r\n");
    run("Datei f.txt\nEnde Zeile E\nAnfuegen A\n");
    EXPECT_EQ(dir_.read("f.txt"), longline + "\r\n" + middle + "\r\n" + binary +
                                      "\r\n; +++ QUILDAR-MARKE +++A" + longline + "E\r\n");
}

TEST_F(QuildarScript, DateiCreatesMissingFilesAndReportsOthers) {
    std::string l = run("Datei new.cfg\nSchreibe first\nSchreibe second\n");
    EXPECT_EQ(dir_.read("new.cfg"), "first\r\nsecond\r\n");
    EXPECT_TRUE(logged("- Erstelle neue Datei 'new.cfg'"));
    EXPECT_TRUE(logged("-   Neue Zeile am Ende angefügt."));

    fs::create_directory("folder");
    l = run("Datei folder\nSchreibe x\nDatei nodir/x.cfg\nDatei \n");
    EXPECT_TRUE(logged("!   'folder' kann nicht geöffnet werden. Datei-Angabe ignoriert."));
    EXPECT_TRUE(logged("!   Keine aktuelle Datei gewählt.\n!   Zeile nicht ausgeführt."));
    EXPECT_TRUE(logged("!   'nodir/x.cfg' kann nicht geöffnet werden. Datei-Angabe ignoriert."));
    EXPECT_TRUE(logged("!   '' kann nicht geöffnet werden. Datei-Angabe ignoriert."));

    // names are found case-blind and keep their spelling on disk; "\" separates
    dir_.write("Sub/Mailer.CFG", kThree);
    run("Datei sub\\MAILER.cfg\nSchreibe X\n");
    EXPECT_EQ(dir_.read("Sub/Mailer.CFG"), "A\r\nX\r\n; +++ QUILDAR-MARKE +++ tail\r\nB\r\n");
    EXPECT_FALSE(dir_.exists("Sub/quildar.$$$"));
#ifdef _WIN32
    // the file system is case-blind there: the folder keeps its spelling, and no other is made
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(dir_.path()))
        if (e.is_directory()) folders.push_back(e.path().filename().string());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"Sub", "folder"}));
#else
    EXPECT_FALSE(dir_.exists("sub"));
#endif

    // a file named like the temporary file is not emptied by it
    dir_.write("quildar.$$$", kThree);
    run("Datei quildar.$$$\nSchreibe X\n");
    EXPECT_EQ(dir_.read("quildar.$$$"), kThree);
    EXPECT_TRUE(
        logged("!   Kann Temporär-Datei 'quildar.$$$' nicht erstellen. Zeile nicht geschrieben."));
}

TEST_F(QuildarScript, ScriptLinesCommentsAndUnknownLines) {
    dir_.write("f.txt", "");
    std::string l =
        run("Datei f.txt\n; Schreibe no\n  # Schreibe no\n\nTextmarke\nfoo\r\n"
            "Schreibe yes\nSchreibe last");
    // a last line is a line whether or not a line end follows it
    EXPECT_EQ(dir_.read("f.txt"), "yes\r\nlast\r\n");
    EXPECT_TRUE(logged("? Zeile '' ignoriert"));
    EXPECT_TRUE(logged("? Zeile 'Textmarke' ignoriert"));
    EXPECT_TRUE(logged("? Zeile 'foo' ignoriert"));

    // CR-only line ends: one line, "Datei" with a name that holds a CR
    run("Datei f.txt\rSchreibe cr\r");
    EXPECT_EQ(dir_.read("f.txt"), "yes\r\nlast\r\n");

    // NUL bytes and a very long line in the script
    run(std::string("Datei f.txt\nSchreibe a\0b\n", 25) + "Schreibe " + std::string(3000, 'z') +
        "\n");
    EXPECT_EQ(dir_.read("f.txt"),
              std::string("yes\r\nlast\r\na\0b\r\n", 16) + std::string(kTextLimit, 'z') + "\r\n");
}

// A rehearsal changes no existing file; the files it creates are written for the programs
// it starts, which are told that this is a rehearsal, and removed at its end.
TEST_F(QuildarScript, DebugModeChangesNoExistingFile) {
    settings.debug = true;
    dir_.write("mailer.cfg", kThree);
#ifdef _WIN32
    // cmd.exe's lines (its "echo" ends a line with CR LF; the redirection stands first, so
    // that no blank and no digit of the value is taken for a part of it)
    run("Datei mailer.cfg\nSchreibe X\nNaechste Zeile Y\nTextmarke none\nSchreibe Z\n"
        "Loesche Zeile A\n"
        "Datei created.cfg\nSchreibe W\n"
        "Starte type created.cfg > seen.txt & >> seen.txt echo %QUILDAR_DRYRUN%\n"
        "Datei created.cfg\nSchreibe V\nStarte type created.cfg >> seen.txt\n");
    EXPECT_EQ(dir_.read("seen.txt"), "W\r\n1\r\nW\r\nV\r\n");
#else
    run("Datei mailer.cfg\nSchreibe X\nNaechste Zeile Y\nTextmarke none\nSchreibe Z\n"
        "Loesche Zeile A\n"
        "Datei created.cfg\nSchreibe W\n"
        "Starte cat created.cfg > seen.txt; echo \"$QUILDAR_DRYRUN\" >> seen.txt\n"
        "Datei created.cfg\nSchreibe V\nStarte cat created.cfg >> seen.txt\n");
    EXPECT_EQ(dir_.read("seen.txt"), "W\r\n1\nW\r\nV\r\n");
#endif
    EXPECT_EQ(dir_.read("mailer.cfg"), kThree);
    EXPECT_FALSE(dir_.exists("created.cfg"));
    EXPECT_FALSE(dir_.exists("quildar.$$$"));
    EXPECT_TRUE(logged("-   Neue Zeile am Ende angefügt."));
    EXPECT_TRUE(logged("- Probe: Datei 'created.cfg' wieder entfernt."));
    EXPECT_TRUE(log.dump().find("! ") == std::string::npos) << log.dump();

    // a real run tells its programs so too
    settings.debug = false;
#ifdef _WIN32
    run("Starte > seen.txt echo %QUILDAR_DRYRUN%\n");
    EXPECT_EQ(dir_.read("seen.txt"), "0\r\n");
#else
    run("Starte echo \"$QUILDAR_DRYRUN\" > seen.txt\n");
    EXPECT_EQ(dir_.read("seen.txt"), "0\n");
#endif
}

// $FEHLER$ counts the lines that failed and the programs that ended non-zero so far, so a
// script can leave out what only a complete road may do.
TEST_F(QuildarScript, TheScriptSeesItsFailures) {
    run("Datei f.txt\nSchreibe a\nWenn $FEHLER$ = 0\nSchreibe clean\nEnde Wenn\n"
        "Starte exit 3\n"
        "Datei f.txt\nWenn $FEHLER$ = 0\nSchreibe not-this\nEnde Wenn\n"
        "Wenn $FEHLER$ = 1\nSchreibe one\nEnde Wenn\n"
        "Starte exit 0\nSchreibe nowhere\n"
        "Datei f.txt\nWenn $fehler$ = 2\nSchreibe two\nEnde Wenn\n");
    EXPECT_EQ(dir_.read("f.txt"), "a\r\nclean\r\none\r\ntwo\r\n");
}

// A rehearsal touches nothing that stood before it: not a file under the temporary name,
// not a dangling link, not the old contents, mode or time of a file it makes anew, which
// its programs still read as the real run writes it.
TEST_F(QuildarScript, ARehearsalTouchesNothingThatStood) {
    settings.debug = true;
    dir_.write("mailer.cfg", kThree);
    dir_.write("quildar.$$$", "not ours");
    dir_.write("point.ctl", "OLD=1\r\n");
    const auto old_time = fs::last_write_time(dir_ / "point.ctl") - std::chrono::hours(24);
    fs::last_write_time(dir_ / "point.ctl", old_time);
#ifdef _WIN32
    const char* const show = "Starte type point.ctl > seen.txt\n";
#else
    fs::permissions(dir_ / "point.ctl", fs::perms(0640));
    fs::create_symlink("nowhere.cfg", dir_ / "dangling.cfg");
    const char* const show = "Starte cat point.ctl > seen.txt\n";
#endif
    run(std::string("Datei mailer.cfg\nSchreibe X\nLoesche Zeile A\n"
                    "Neue Datei point.ctl\nSchreibe NEW=$PNT$\n") +
        show +
        "Datei point.ctl\nSchreibe MORE\n"
#ifndef _WIN32
        "Datei dangling.cfg\nSchreibe D\n"
#endif
    );
    EXPECT_EQ(dir_.read("seen.txt"), "NEW=0\r\n");
    EXPECT_EQ(dir_.read("mailer.cfg"), kThree);
    EXPECT_EQ(dir_.read("quildar.$$$"), "not ours");
    EXPECT_EQ(dir_.read("point.ctl"), "OLD=1\r\n");
    EXPECT_EQ(fs::last_write_time(dir_ / "point.ctl"), old_time);
    EXPECT_FALSE(dir_.exists(std::string("point.ctl") + kAsideSuffix));
    EXPECT_TRUE(logged("- Probe: alte Datei 'point.ctl' wieder an ihrem Platz.")) << log.dump();
#ifndef _WIN32
    EXPECT_EQ(fs::status(dir_ / "point.ctl").permissions(), fs::perms(0640));
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.cfg"));
    EXPECT_FALSE(dir_.exists("nowhere.cfg"));
#endif
    EXPECT_TRUE(log.dump().find("! ") == std::string::npos) << log.dump();

    // a rehearsal that was killed left the old file aside: the next run puts it back first
    dir_.write("point.ctl", "NEW=0\r\n");
    dir_.write(std::string("point.ctl") + kAsideSuffix, "OLD=1\r\n");
    settings.debug = false;
    run("Datei point.ctl\nSchreibe X\n");
    EXPECT_EQ(dir_.read("point.ctl"), "OLD=1\r\nX\r\n");
    EXPECT_FALSE(dir_.exists(std::string("point.ctl") + kAsideSuffix));
    EXPECT_TRUE(logged("- Datei 'point.ctl' aus einer abgebrochenen Probe zurückgelegt."));

    // the real run: "Neue Datei" keeps nothing of the old file, a dangling link stays a link
    run("Neue Datei point.ctl\nSchreibe A\nDatei point.ctl\nSchreibe B\nNeue Datei empty.ctl\n"
#ifndef _WIN32
        "Datei dangling.cfg\nSchreibe D\n"
#endif
    );
    EXPECT_EQ(dir_.read("point.ctl"), "A\r\nB\r\n");
    EXPECT_EQ(dir_.read("empty.ctl"), "");
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.cfg"));
    EXPECT_EQ(dir_.read("nowhere.cfg"), "D\r\n");
#endif
}

TEST_F(QuildarScript, ReplacingKeepsPermissionsAndTheLink) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a right of their own on Windows, which keeps no "
                    "permission bits";
#else
    dir_.write("real.cfg", kThree);
    fs::permissions(dir_ / "real.cfg",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.cfg", dir_ / "link.cfg");
    run("Datei link.cfg\nSchreibe X\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.cfg"));
    EXPECT_EQ(dir_.read("real.cfg"), "A\r\nX\r\n; +++ QUILDAR-MARKE +++ tail\r\nB\r\n");
    struct stat st;
    ASSERT_EQ(::stat("real.cfg", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif
}

// The file behind a link to another file system is replaced beside itself: the temporary
// file lies in the target's folder, so the rename never crosses file systems.
TEST_F(QuildarScript, ALinkToAnotherFileSystemIsReplacedBesideItsTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and /dev/shm are POSIX's";
#else
    const fs::path other = "/dev/shm";
    struct stat here, there;
    if (::stat(".", &here) != 0 || ::stat(other.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    const fs::path target = other / ("quildar-test-" + std::to_string(::getpid()));
    support::write_file(target, kThree);
    fs::create_symlink(target, dir_ / "link.cfg");
    run("Datei link.cfg\nSchreibe X\nSchreibe Y\n");
    EXPECT_EQ(support::read_file(target), "A\r\nX\r\nY\r\n; +++ QUILDAR-MARKE +++ tail\r\nB\r\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.cfg"));
    EXPECT_FALSE(fs::exists(other / "quildar.$$$") || dir_.exists("quildar.$$$"));
    EXPECT_EQ(log.dump().find("! "), std::string::npos) << log.dump();
    fs::remove(target);
#endif
}

TEST_F(QuildarScript, FailedWritesLeaveTheOldFileWhole) {
    // a leftover temporary file that is a link leads nowhere
    dir_.write("victim.txt", "keep");
#ifdef _WIN32
    // a symbolic link needs a right of its own on Windows: a hard link is planted there
    fs::create_hard_link(dir_ / "victim.txt", dir_ / "quildar.$$$");
#else
    fs::create_symlink("victim.txt", dir_ / "quildar.$$$");
#endif
    dir_.write("f.txt", kThree);
    run("Datei f.txt\nSchreibe X\n");
    EXPECT_EQ(dir_.read("victim.txt"), "keep");
    EXPECT_EQ(dir_.read("f.txt"), "A\r\nX\r\n; +++ QUILDAR-MARKE +++ tail\r\nB\r\n");

    // a temporary file that cannot be made (a folder stands at its name): the log says only
    // what happened, and a file that fails when the script ends is named as such
    fs::remove(dir_ / "quildar.$$$");
    fs::create_directories(dir_ / "quildar.$$$" / "inside");
    dir_.write("f.txt", kThree);
    run("Datei f.txt\nSchreibe X\nTextmarke none\nSchreibe Y\n");
    EXPECT_EQ(report.failed_lines, (std::vector<std::string>{"Schreibe X", "Schreibe Y"}));
    EXPECT_EQ(dir_.read("f.txt"), kThree);
    EXPECT_FALSE(logged("eingefügt"));
    EXPECT_FALSE(logged("angefügt"));
    EXPECT_TRUE(logged("!   Fehler beim Schreiben von 'quildar.$$$'. Zeile nicht geschrieben.\n"));
    fs::remove_all(dir_ / "quildar.$$$");

    // a file system that takes no more: the copy fails, the file stays as it was
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit of a process (RLIMIT_FSIZE)";
#else
    const std::string big = std::string(200000, 'b') + "\r\n" + kThree;
    dir_.write("big.txt", big);
    struct rlimit old_limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    run("Datei big.txt\nSchreibe X\nTextmarke none\nSchreibe Y\n");
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(dir_.read("big.txt"), big);
    EXPECT_FALSE(dir_.exists("quildar.$$$"));
    EXPECT_TRUE(logged("!   Fehler beim Schreiben von 'quildar.$$$'. Zeile nicht geschrieben.\n"));
    // the second write command fails as well: two failures, the file still the old one
    const std::string all = log.dump();
    const std::string failure = T("Fehler beim Schreiben");
    EXPECT_NE(all.find(failure, all.find(failure) + 1), std::string::npos) << all;
#endif
}

// A file that fails only when the script ends (here one the rehearsal made, which a
// program turned into a folder it cannot remove) is named as a file in the report.
TEST_F(QuildarScript, AFileThatFailsWhenTheScriptEndsIsNamed) {
    settings.debug = true;
#ifdef _WIN32
    run("Datei made.cfg\nSchreibe x\nStarte del made.cfg & mkdir made.cfg\\inside\n");
#else
    run("Datei made.cfg\nSchreibe x\nStarte rm made.cfg; mkdir -p made.cfg/inside\n");
#endif
    EXPECT_TRUE(report.failed_lines.empty()) << log.dump();
    EXPECT_EQ(report.failed_files, std::vector<std::string>{"made.cfg"}) << log.dump();
    EXPECT_TRUE(logged("! Probe: Datei 'made.cfg' kann nicht entfernt werden."));
}

TEST_F(QuildarScript, Blocks) {
    store.point = 100;
    store.set_n(1, "meier", false);
    dir_.write("f.txt", "");
    run("Datei f.txt\n"
        "Wenn $N1$ = \"Meier\"\nSchreibe 1\nEnde Wenn\n"
        "Wenn $PNT$ < 100\nSchreibe no\n"
        "  Wenn 1 = 1\nSchreibe no\n  Ende Wenn\n"  // nested in a skipped block
        "Schreibe no\nEnde Wenn\n"
        "Schreibe 2\n"
        "Wenn $N1$\nSchreibe no\nEnde Wenn\n"  // syntax error: skipped to its end
        "Ende Wenn\n"
        "Schreibe 3\n");
    EXPECT_EQ(dir_.read("f.txt"), "1\r\n2\r\n3\r\n");
    EXPECT_TRUE(logged("!   Falsche WENN-Syntax, WENN-Block nicht ausgeführt."));
    EXPECT_TRUE(logged("! 'Ende Wenn' ohne zuzuordnendes Wenn!\n- - Ende WENN-Block"));
    EXPECT_TRUE(logged("-   Bedingung ist erfüllt."));
    EXPECT_TRUE(logged("-   Bedingung ist nicht erfüllt."));

    std::string nine, ten;
    for (int i = 0; i < 9; ++i) nine += "Wenn 1 = 1\n";
    run("Datei f.txt\n" + nine + "Schreibe nine\nWenn 1 = 1\nSchreibe ten\nEnde Wenn\n");
    EXPECT_EQ(dir_.read("f.txt"), "1\r\n2\r\n3\r\nnine\r\nten\r\n");
    EXPECT_TRUE(
        logged("! Maximal 9 verschachtelte Blöcke sind erlaubt!\n"
               "! Zeile ignoriert, WENN-Block ausgeführt."));

    // the limit counts skipped blocks too
    run("Datei f.txt\nWenn 1 = 0\n" + nine + "Ende Wenn\n");
    EXPECT_TRUE(logged("! Maximal 9 verschachtelte Blöcke sind erlaubt!"));
}

TEST_F(QuildarScript, StartThroughTheInterpreterOrDirectly) {
#ifdef _WIN32
    // the programs are copies of the stand-in (tool writes its arguments to tool.args), and
    // cmd.exe reads the interpreter's lines
    place_child(dir_.path(), "tool.exe");
    place_child(dir_.path(), "fail.exe");
    const std::string cat = "type", args_file = "tool.args";
#else
    executable("tool", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.txt\nexit 3\n");
    executable("fail", "exit 255\n");
    const std::string cat = "cat", args_file = "args.txt";
#endif
    dir_.write("noexec", "#!/bin/sh\n");
    dir_.write("a.txt", "; +++ QUILDAR-MARKE +++\n");
    const std::string copy = "Starte " + cat + " a.txt > copy.txt\n";
    run("Datei a.txt\nSchreibe x\n" + copy +  // sees the file as the script left it
        "Schreibe y\n"                        // no current file after "Starte"
        "Starte tool.exe  x -a b.txt\n"
        "Starte fail.EXE\n"
        "Starte nothere.exe\n"
        "Starte ./noexec.exe\n"
        "Starte  tool.exe\n");
    EXPECT_EQ(dir_.read("copy.txt"), "x\n; +++ QUILDAR-MARKE +++\n");
    EXPECT_EQ(dir_.read(args_file), "[][x][-a][b.txt]");
    EXPECT_TRUE(logged("+   Starte " + cat + " a.txt > copy.txt\n-   Returncode: 0"));
    EXPECT_TRUE(logged("+   Bearbeite Zeile 'Schreibe y'\n!   Keine aktuelle Datei gewählt."));
    EXPECT_TRUE(logged("+   Starte tool.exe  x -a b.txt \n-   Returncode: 3"));
    EXPECT_TRUE(logged("+   Starte fail.EXE \n-   Returncode: 255"));
    EXPECT_TRUE(logged("+   Starte nothere.exe \n!   Programm nicht gefunden."));
    EXPECT_TRUE(logged("+   Starte ./noexec.exe \n!   Programm nicht gefunden."));
    EXPECT_TRUE(logged("+   Starte  tool.exe \n!   Programm nicht gefunden."));

#ifdef _WIN32
    // COMSPEC names the interpreter: the stand-in, which gets "-c" and the line whole
    place_child(dir_.path(), "shell.exe");
    support::set_env("COMSPEC", (dir_ / "shell.exe").string().c_str());
    run("Starte echo %COMSPEC% > shell.txt\n");
    support::set_env("COMSPEC", nullptr);
    EXPECT_EQ(dir_.read("shell.args"), "[-c][echo %COMSPEC% > shell.txt]");
    EXPECT_FALSE(dir_.exists("shell.txt"));
#else
    ::setenv("COMSPEC", "/bin/bash", 1);
    run("Starte echo $0 > shell.txt\n");
    ::unsetenv("COMSPEC");
    EXPECT_EQ(dir_.read("shell.txt"), "/bin/bash\n");
#endif
}

TEST_F(QuildarScript, OutsideValuesAreData) {
#ifdef _WIN32
    // cmd.exe's syntax
    const std::string evil = "x & type nul > pwned %COMSPEC% ^& type nul > pwned2 '\" \\";
    store.set_n(2, "a & type nul > operator", false);
#else
    const std::string evil = "x; touch pwned $(touch pwned2) `touch pwned3` '\" \\";
    store.set_n(2, "a; touch operator", false);
#endif
    store.set_n(1, evil, true);
    store.set_n(3, "../up", true);
    store.set_n(4, "sub/x", true);
    store.set_n(5, "plain", true);
    store.set_password(1, "s3cr3t", false);
    run("Starte echo $N1$ > names.txt\n"
        "Starte echo '$N1$' \"$N1$\" >> names.txt\n"
        "Starte echo $N2$\n"
        "Datei $N3$.cfg\nDatei $N4$.cfg\nDatei $N5$.cfg\nSchreibe pw=$PWD1$\n");
#ifdef _WIN32
    // cmd.exe expands variables before it reads a line: a line with a value from a searched
    // file is never handed to it
    EXPECT_FALSE(dir_.exists("names.txt"));
    const std::string refused = T("' übergeben werden. Zeile nicht ausgeführt.\n");
    const std::string all = log.dump();
    EXPECT_NE(all.find(refused), std::string::npos) << all;
    EXPECT_NE(all.find(refused, all.find(refused) + 1), std::string::npos) << all;
#else
    EXPECT_EQ(dir_.read("names.txt"), evil + "\n" + evil + " " + evil + "\n");
#endif
    EXPECT_FALSE(dir_.exists("pwned") || dir_.exists("pwned2") || dir_.exists("pwned3"));
    EXPECT_TRUE(dir_.exists("operator"));  // the operator's own value is a part of the line
    EXPECT_TRUE(
        logged("!   Dateiname '../up.cfg' führt mit Werten aus durchsuchten Dateien aus "
               "dem Verzeichnis. Datei-Angabe ignoriert."));
    EXPECT_TRUE(logged("!   Dateiname 'sub/x.cfg' führt"));
    EXPECT_FALSE(dir_.exists("sub"));
    EXPECT_EQ(dir_.read("plain.cfg"), "pw=s3cr3t\r\n");
    EXPECT_TRUE(logged("+   Neue Zeile: 'pw=******'"));  // passwords reach the log masked
    EXPECT_EQ(log.dump().find("s3cr3t"), std::string::npos);
}

// The delete commands find their lines as markers are found (case-blind, at the very start)
// and their text must end a word there; every other byte, line ends included, stays.
TEST_F(QuildarScript, DeleteCommands) {
    struct Case {
        const char* before;
        const char* script;
        const char* after;
    } cases[] = {
        // lines: .5 goes, .50 stays; case-blind; a blank in front is no match
        {"node 2:2448/1000.5 - A\r\nnode 2:2448/1000.50 - B\r\nNODE 2:2448/1000.5\r\n "
         "node 2:2448/1000.5\r\n",
         "Loesche Zeile node 2:2448/1000.5\n",
         "node 2:2448/1000.50 - B\r\n node 2:2448/1000.5\r\n"},
        // a text that ends in a blank takes whatever follows it
        {"Aka 2:1/2.5x\nAka 2:1/2.5 x\n", "Loesche Zeile Aka 2:1/2.5 \n", "Aka 2:1/2.5x\n"},
        // a last line without a line end takes the line end before it along, and LF-only
        // lines
        {"a\nb\nx", "Loesche Zeile x\n", "a\nb"},
        {"x\nb", "Loesche Zeile x\n", "b"},
        {"a\r\nx\r\nx", "Loesche Zeile x\n", "a\r\n"},
        // blocks: from the line that opens it (Blockanfang) up to and with the empty line
        // behind it
        {"Link A\nAka 1.1\n\nLink B\nAka 1.5\nPw x\n\n# mark\n",
         "Blockanfang Link\nLoesche Block Aka 1.5\n", "Link A\nAka 1.1\n\n# mark\n"},
        {"Link A\r\nAka 1.5\r\n  \r\nLink B\r\nAka 1.50\r\n",
         "Blockanfang Link\nLoesche Block Aka 1.5\n", "Link B\r\nAka 1.50\r\n"},
        // without Blockanfang the line found opens the block
        {"Link B\nAka 1.5\nPw x\n\nLink C\n", "Loesche Block Aka 1.5\n", "Link B\nLink C\n"},
        // to the end of the file, whose last line had no line end
        {"head\n\nLink B\nAka 1.5", "Loesche Block Link B\n", "head\n"},
        // a block never reaches past the next block's first line, nor past the marker
        {"Link A\nAka 1.4\nHold\nLink B\nAka 1.5\nHold\n\n# mark\n",
         "Textmarke # mark\nBlockanfang Link\nLoesche Block Aka 1.5\n",
         "Link A\nAka 1.4\nHold\n# mark\n"},
        {"Link B\nAka 1.5\nLink C\nAka 1.6\n", "Blockanfang Link\nLoesche Block Aka 1.5\n",
         "Link C\nAka 1.6\n"},
        {"Link B\nAka 1.5\nHold\n# mark\nEchoArea X 1.5\n",
         "Textmarke # mark\nBlockanfang Link\nLoesche Block Aka 1.5\n", "# mark\nEchoArea X 1.5\n"},
        // a block appended behind the echo areas of a file without a marker takes no area
        {"EchoArea X 1.1\nEchoArea Y 1.1\nLink B\nAka 1.5\nHold\n\n",
         "Blockanfang Link\nLoesche Block Aka 1.5\n", "EchoArea X 1.1\nEchoArea Y 1.1\n"},
        // no line opens the block before the one found: where it begins cannot be told,
        // and nothing is deleted
        {"Link A\nHold\n\nEchoArea X\nAka 1.5\nHold\n\nLink C\nAka 1.5\n",
         "Blockanfang Link\nLoesche Block Aka 1.5\n",
         "Link A\nHold\n\nEchoArea X\nAka 1.5\nHold\n\nLink C\nAka 1.5\n"},
        // text out of the marker lines, where it ends a word
        {"EchoArea A 2:1/1 2:1/1.5 2:1/1.50\nEchoArea B 2:1/1.5\nother 2:1/1.5\n",
         "Textmarke EchoArea\nLoesche Text  2:1/1.5\n",
         "EchoArea A 2:1/1 2:1/1.50\nEchoArea B\nother 2:1/1.5\n"},
        // the marker itself is never taken
        {"Mark Mark\n", "Textmarke Mark\nLoesche Text Mark\n", "Mark \n"},
        // lines appended before the deletion are part of the file it works on
        {"", "Schreibe a\nSchreibe b\nLoesche Zeile a\nSchreibe c\n", "b\r\nc\r\n"},
        // nothing found: the file stays as it was
        {"a\r\n", "Loesche Zeile b\nLoesche Block b\nLoesche Text b\n", "a\r\n"},
    };
    for (const auto& c : cases) {
        dir_.write("f.txt", c.before);
        run(std::string("Datei f.txt\n") + c.script);
        EXPECT_EQ(dir_.read("f.txt"), c.after) << c.before << " | " << c.script;
        EXPECT_FALSE(dir_.exists("quildar.$$$"));
    }
    dir_.write("f.txt", "a\r\n b\r\n");
    run("Datei f.txt\nLoesche Zeile  \nLoesche Zeile a\n");
    EXPECT_EQ(dir_.read("f.txt"), " b\r\n");
    EXPECT_TRUE(logged("!   Kein Text zum Löschen angegeben. Zeile nicht ausgeführt."));
    EXPECT_TRUE(logged("-   1 Zeile(n) gelöscht."));
    run("Loesche Zeile a\n");
    EXPECT_TRUE(logged("!   Keine aktuelle Datei gewählt."));

    dir_.write("f.txt", "Link A\nX\nAka 1.5\n");
    run("Datei f.txt\nBlockanfang Link\nBlockanfang\nLoesche Block Aka 1.5\n"
        "Blockanfang Hold\nLoesche Block Aka 1.5\n");
    EXPECT_EQ(dir_.read("f.txt"), "Link A\nX\n");
    EXPECT_TRUE(logged("+ Speichere neuen Blockanfang 'Link'"));
    EXPECT_TRUE(logged("+ Blockanfang: die Zeile mit dem gesuchten Text"));
    dir_.write("f.txt", "Link A\nX\nAka 1.5\n");
    run("Datei f.txt\nBlockanfang Hold\nLoesche Block Aka 1.5\n");
    EXPECT_EQ(dir_.read("f.txt"), "Link A\nX\nAka 1.5\n");
    EXPECT_TRUE(
        logged("!   Der Block mit 'Aka 1.5' hat keinen erkennbaren Anfang (keine Zeile 'Hold' "
               "davor). Nichts gelöscht."));

    // a rehearsal deletes nothing
    dir_.write("f.txt", " b\r\n");
    settings.debug = true;
    run("Datei f.txt\nLoesche Zeile  b\n");
    EXPECT_EQ(dir_.read("f.txt"), " b\r\n");
    EXPECT_TRUE(logged("-   1 Zeile(n) gelöscht."));
}

}  // namespace
}  // namespace quildar
