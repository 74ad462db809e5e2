// Every file QUILDAR changes (the registry and the files its script edits) is changed all
// or nothing, by runs that take turns, and never through a link planted at its own names.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "e2e.h"

namespace quildar::e2e {
namespace {

namespace fs = std::filesystem;

// Runs `count` QUILDAR runs at once from one shell, each with its own log; `args_of(i)`
// gives run i's arguments (each already quoted for the shell) and `cwd_of(i)` its folder.
void at_once(const Node& node, int count, const std::function<std::string(int)>& args_of) {
#ifdef _WIN32
    // no /bin/sh: each run from a thread of its own, its arguments split at the blanks
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> args;
        std::string words = args_of(i) + " -l:run" + std::to_string(i) + ".log";
        for (std::size_t at = 0; at <= words.size();) {
            const std::size_t end = std::min(words.find(' ', at), words.size());
            if (end > at) args.push_back(words.substr(at, end - at));
            at = end + 1;
        }
        runs.push_back(args);
    }
    runs_at_once(node, runs);  // each run's log tells how it ended
#else
    std::string script;
    for (int i = 0; i < count; ++i)
        script +=
            "\"$QUILDAR\" " + args_of(i) + " -l:run" + std::to_string(i) + ".log >/dev/null & ";
    script += "wait";
    support::RunOptions options;
    options.cwd = node.dir.path();
    options.env = {{"QUILDAR", support::program("quildar").string()}};
    ASSERT_EQ(support::run("/bin/sh", {"-c", script}, options).exit_code, 0);
#endif
}

// The number at the start of each line.
std::multiset<unsigned> numbers_in(const std::string& registry) {
    std::multiset<unsigned> out;
    for (const std::string& line : support::lines_of(registry))
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            out.insert(static_cast<unsigned>(std::stoul(line)));
    return out;
}

// Eight runs at once whose script writes a name behind the number it was given, in
// QUILDAR.TXT itself, several rounds: every number is given out once and stays, with its
// own name behind it. The registry lock is taken again on the file the name shows after a
// run waited, and a run never waits for itself.
TEST(QuildarChange, RunsAtOnceWhoseScriptEditsTheRegistry) {
    Node node;
    node.dir.write("QUILDAR.TXT", "1 Anna\r\n");
    node.dir.write("quildar.cfg",
                   "Datei QUILDAR.TXT\r\nTextmarke $PNT$\r\nEnde Zeile  Name$PNT$\r\n");
    constexpr int kRuns = 8, kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        at_once(node, kRuns, [](int) { return std::string("-c"); });
        for (int i = 0; i < kRuns; ++i)
            EXPECT_TRUE(
                contains(node.log("run" + std::to_string(i) + ".log"), "- Programmende (0)"))
                << "round " << round << " run " << i;
    }
    const std::string registry = node.dir.read("QUILDAR.TXT");
    std::multiset<unsigned> expected;
    for (unsigned n = 1; n <= 1 + kRuns * kRounds; ++n) expected.insert(n);
    EXPECT_EQ(numbers_in(registry), expected) << registry;
    // each run's own line holds its name (a marker "2" also marks "20": names may repeat)
    for (const std::string& line : support::lines_of(registry)) {
        const unsigned n = static_cast<unsigned>(std::stoul(line));
        if (n > 1) {
            EXPECT_NE(line.find(" Name" + std::to_string(n)), std::string::npos) << line;
        }
    }
    EXPECT_FALSE(node.dir.exists("quildar.$$$") || node.dir.exists("quildar.tx$"));
}

// Runs that reach one file through symbolic links in two folders take turns on the real
// file: no line is lost.
TEST(QuildarChange, RunsThroughLinksFromTwoFoldersTakeTurns) {
    Node node;
    node.dir.write("real/conf.cfg", "; +++ QUILDAR-MARKE +++\r\n");
#ifdef _WIN32
    // a symbolic link needs a right of its own on Windows: there the two ways to the file
    // are its name from the node's folder and its full name in capitals
    std::string full = fs::absolute(node.dir / "real/conf.cfg").string();
    for (char& c : full) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    node.dir.write("a.cfg", "Datei real\\conf.cfg\r\nSchreibe line $PNT$\r\n");
    node.dir.write("b.cfg", "Datei " + full + "\r\nSchreibe line $PNT$\r\n");
#else
    fs::create_directories(node.dir / "a");
    fs::create_directories(node.dir / "b");
    fs::create_symlink("../real/conf.cfg", node.dir / "a/conf.cfg");
    fs::create_symlink("../real/conf.cfg", node.dir / "b/conf.cfg");
    node.dir.write("a.cfg", "Datei a/conf.cfg\r\nSchreibe line $PNT$\r\n");
    node.dir.write("b.cfg", "Datei b/conf.cfg\r\nSchreibe line $PNT$\r\n");
#endif
    constexpr int kRuns = 8;
    at_once(node, kRuns, [](int i) {
        return std::string("-c -cfg:") + (i % 2 ? "a" : "b") + ".cfg -pnt:" + std::to_string(i + 1);
    });
    const std::string conf = node.dir.read("real/conf.cfg");
    for (int i = 1; i <= kRuns; ++i)
        EXPECT_NE(conf.find("line " + std::to_string(i) + "\r\n"), std::string::npos) << conf;
    EXPECT_EQ(support::lines_of(conf).size(), kRuns + 1u) << conf;
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(node.dir / "a/conf.cfg") && fs::is_symlink(node.dir / "b/conf.cfg"));
#endif
}

// Links planted at the temporary names (the script's "quildar.$$$", the registry's
// "quildar.tx$"), to another file, to the file being changed and dangling: nothing is
// written through them, the run succeeds, and the file the link named is as it was.
TEST(QuildarChange, NothingIsWrittenThroughLinksAtItsOwnNames) {
    for (const char* temp : {"quildar.$$$", "quildar.tx$"}) {
        for (const char* victim : {"victim.txt", "QUILDAR.TXT", "mailer.cfg", "nothere.txt"}) {
            SCOPED_TRACE(std::string(temp) + " -> " + victim);
#ifdef _WIN32
            // a hard link stands for the planted link on Windows, and none can dangle
            if (std::string(victim) == "nothere.txt") continue;
#endif
            Node node;
            node.dir.write("QUILDAR.TXT", "1\r\n");
            node.dir.write("victim.txt", "keep\r\n");
            node.dir.write("mailer.cfg", "; +++ QUILDAR-MARKE +++\r\n");
            node.dir.write("quildar.cfg", "Datei mailer.cfg\r\nSchreibe x$PNT$\r\n");
#ifdef _WIN32
            fs::create_hard_link(node.dir / victim, node.dir / temp);
#else
            fs::create_symlink(victim, node.dir / temp);
#endif
            auto r = node.run({"-c"});
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1\r\n2\r\n");
            EXPECT_EQ(node.dir.read("mailer.cfg"), "x2\r\n; +++ QUILDAR-MARKE +++\r\n");
            EXPECT_EQ(node.dir.read("victim.txt"), "keep\r\n");
            EXPECT_FALSE(node.dir.exists("nothere.txt"));
            EXPECT_FALSE(fs::is_symlink(node.dir / "QUILDAR.TXT"));
            EXPECT_FALSE(fs::exists(fs::symlink_status(node.dir / temp)));
        }
    }
}

// The registry and an edited file behind links to another file system: each is replaced
// beside its real file, and the links stay links.
TEST(QuildarChange, FilesBehindLinksToAnotherFileSystem) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and /dev/shm are POSIX's";
#else
    const fs::path shm = "/dev/shm";
    struct stat here, there;
    Node node;
    if (::stat(node.dir.path().c_str(), &here) != 0 || ::stat(shm.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const fs::path away = shm / ("quildar-change-" + std::to_string(::getpid()));
    fs::create_directories(away);
    support::write_file(away / "QUILDAR.TXT", "1\r\n");
    support::write_file(away / "mailer.cfg", "; +++ QUILDAR-MARKE +++\r\n");
    fs::create_symlink(away / "QUILDAR.TXT", node.dir / "QUILDAR.TXT");
    fs::create_symlink(away / "mailer.cfg", node.dir / "mailer.cfg");
    node.dir.write("quildar.cfg", "Datei mailer.cfg\r\nSchreibe x$PNT$\r\n");
    auto r = node.run({"-c"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(support::read_file(away / "QUILDAR.TXT"), "1\r\n2\r\n");
    EXPECT_EQ(support::read_file(away / "mailer.cfg"), "x2\r\n; +++ QUILDAR-MARKE +++\r\n");
    EXPECT_TRUE(fs::is_symlink(node.dir / "QUILDAR.TXT") &&
                fs::is_symlink(node.dir / "mailer.cfg"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(away)) ++files;
    EXPECT_EQ(files, 2u);  // no temporary file left behind
    fs::remove_all(away);
#endif
}

// A file-size limit a little above the old registry (and the edited file): the append and
// the edit fail as on a full disk, the old files stay whole, no signal ends the run.
TEST(QuildarChange, AFileSizeLimitLeavesTheOldFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit of a process (bash's ulimit -f)";
#endif
    if (!fs::exists("/bin/bash")) GTEST_SKIP() << "no /bin/bash for ulimit -f in KiB";
    // both files exactly 8 KiB: copying them fits under the limit, one byte more does not
    std::string registry;
    for (int n = 1; registry.size() < 8192 - 16; ++n) registry += std::to_string(n) + " x\r\n";
    registry += std::string(8192 - 2 - registry.size(), 'z') + "\r\n";
    ASSERT_EQ(registry.size(), 8192u);
    std::string mailer = std::string(8192 - 27, 'm') + "\r\n; +++ QUILDAR-MARKE +++\r\n";
    ASSERT_EQ(mailer.size(), 8192u);

    const auto limited = [](Node& node, std::vector<std::string> args) {
        args.insert(args.begin(), {"-c", "ulimit -f 8; exec \"$0\" \"$@\"",
                                   support::program("quildar").string()});
        support::RunOptions o;
        o.cwd = node.dir.path();
        return support::run("/bin/bash", args, o);
    };
    {
        Node node;
        node.dir.write("QUILDAR.TXT", registry);
        node.dir.write("quildar.cfg", "");
        auto r = limited(node, {"-c", "-l:/dev/null"});
        EXPECT_EQ(r.exit_code, 254) << r.out;
        EXPECT_EQ(node.dir.read("QUILDAR.TXT"), registry);
        EXPECT_FALSE(node.dir.exists("quildar.tx$"));
    }
    {
        Node node;
        node.dir.write("mailer.cfg", mailer);
        node.dir.write("quildar.cfg", "Datei mailer.cfg\r\nSchreibe x\r\n");
        auto r = limited(node, {"-c", "-pnt:5", "-l:/dev/null"});
        EXPECT_EQ(r.exit_code, 1) << r.out;  // the line failed
        EXPECT_EQ(node.dir.read("mailer.cfg"), mailer);
        EXPECT_FALSE(node.dir.exists("quildar.$$$"));
        EXPECT_NE(r.out.find("Fehler in Zeile 'Schreibe x'"), std::string::npos) << r.out;
    }
}

#ifdef _WIN32
// Windows renames over no file that another program holds open (a mailer reading its
// configuration, a tool showing the registry): the change fails after a short wait, the
// file stays as it was and nothing is left behind; a script goes on with its next line.
TEST(QuildarChange, AFileAnotherProgramHoldsOpenIsBusy) {
    struct Case {
        const char* held;
        int code;
        const char* registry_after;
        bool script_ran;
        const char* logged;
    } cases[] = {
        {"mailer.cfg", 1, "1\r\n2\r\n", true,
         "! Umbenennen von 'quildar.$$$' nach 'mailer.cfg' fehlgeschlagen."},
        {"QUILDAR.TXT", 254, "1\r\n", false, "! QUILDAR.TXT konnte nicht aktualisiert werden!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        Node node;
        node.dir.write("QUILDAR.TXT", "1\r\n");
        node.dir.write("mailer.cfg", "; +++ QUILDAR-MARKE +++\r\n");
        node.dir.write("quildar.cfg",
                       "Datei mailer.cfg\r\nSchreibe x$PNT$\r\nDatei other.cfg\r\nSchreibe y\r\n");
        std::ifstream held(node.dir / c.held, std::ios::binary);  // shares reading and writing
        ASSERT_TRUE(held.good());
        const auto start = std::chrono::steady_clock::now();
        auto r = node.run({"-c"});
        const auto took = std::chrono::steady_clock::now() - start;
        held.close();
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        EXPECT_LT(took, std::chrono::seconds(20));  // never waited on for good
        EXPECT_EQ(node.dir.read("QUILDAR.TXT"), c.registry_after);
        EXPECT_EQ(node.dir.read("mailer.cfg"), "; +++ QUILDAR-MARKE +++\r\n");
        if (c.script_ran) {
            EXPECT_EQ(node.dir.read("other.cfg"), "y\r\n");
        } else {
            EXPECT_FALSE(node.dir.exists("other.cfg"));
        }
        EXPECT_TRUE(contains(node.log(), c.logged));
        EXPECT_FALSE(node.dir.exists("quildar.$$$") || node.dir.exists("quildar.tx$"));
    }
}
#endif

// A file nobody may write (mode 0444) is refused with a message, and nothing changes.
TEST(QuildarChange, ReadOnlyFilesAreRefused) {
    Node node;
    node.dir.write("QUILDAR.TXT", "1\r\n");
    fs::permissions(node.dir / "QUILDAR.TXT", fs::perms(0444));
    node.dir.write("quildar.cfg", "Datei mailer.cfg\r\nSchreibe x\r\n");
    auto r = node.run({"-c"});
    EXPECT_EQ(r.exit_code, 254);
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1\r\n");
    EXPECT_NE(r.out.find("In QUILDAR.TXT konnte nicht geschrieben werden!"), std::string::npos);

    node.dir.write("mailer.cfg", "; +++ QUILDAR-MARKE +++\r\n");
    fs::permissions(node.dir / "mailer.cfg", fs::perms(0444));
    r = node.run({"-c", "-pnt:5"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(node.dir.read("mailer.cfg"), "; +++ QUILDAR-MARKE +++\r\n");
    auto log = node.log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.starts_with("!   mailer.cfg is read-only");
    }));
    EXPECT_TRUE(
        contains(log, "!   'mailer.cfg' kann nicht geöffnet werden. Datei-Angabe ignoriert."));
}

// Files the script creates hold the companions' passwords: readable by their owner only.
// Files that exist keep their mode.
TEST(QuildarChange, CreatedFilesAreTheOwnersAlone) {
    Node node;
    node.dir.write("old.cfg", "");
    fs::permissions(node.dir / "old.cfg", fs::perms(0644));
    node.dir.write("quildar.cfg",
                   "Datei new.ctl\r\nSchreibe PASSWORD=$PWD1$\r\nDatei old.cfg\r\nSchreibe x\r\n");
    ASSERT_EQ(node.run({"-c", "-pnt:5"}).exit_code, 0);
    EXPECT_TRUE(support::owners_alone(node.dir / "new.ctl"));
    EXPECT_FALSE(support::owners_alone(node.dir / "old.cfg"));
#ifndef _WIN32
    EXPECT_EQ(fs::status(node.dir / "new.ctl").permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(node.dir / "old.cfg").permissions(), fs::perms(0644));
#endif
}

}  // namespace
}  // namespace quildar::e2e
