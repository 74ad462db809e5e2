// The way back from a road that broke off: QUILDAR keeps what the road needs from before
// the script's first line until the point stands; "-weiter:" runs the road again with
// those values and leaves what is done; "-del:" takes a half-made point off; the summary
// names both commands.
#include <filesystem>
#include <regex>
#include <string>

#include "child.h"
#include "e2e.h"

namespace quildar::e2e {
namespace {

namespace fs = std::filesystem;

struct HalfNode : Node {
    HalfNode() {
        dir.write("QUILDAR.TXT", "1\r\n2\r\n");
        dir.write("mailer.cfg", "node 2:1/1.1 AAAA\r\n; +++ QUILDAR-MARKE +++\r\n");
        dir.write("links.cfg", "Link One\r\nAka 2:1/1.1\r\n\r\n; +++ QUILDAR-MARKE +++\r\n");
        dir.write("quildar.cfg",
                  "Rueckweg weg.cfg\r\n"                  // 1
                  "Datei mailer.cfg\r\n"                  // 2
                  "Schreibe node 2:1/1.$PNT$ $PWD1$\r\n"  // 3
                  "Neue Datei point.ctl\r\n"              // 4
                  "Schreibe PW=$PWD2$\r\n"                // 5
                  "Schreibe NAME=$N1$\r\n"                // 6
                  "Starte flaky1.exe point.ctl\r\n"       // 7
                  "Datei links.cfg\r\n"                   // 8
                  "Schreibe Link $N1$\r\n"                // 9
                  "Schreibe Aka 2:1/1.$PNT$\r\n"          // 10
                  "Schreibe\r\n"                          // 11
                  "Starte flaky2.exe\r\n"                 // 12
                  "Wenn $FEHLER$ = 0\r\n"                 // 13
                  "  Datei done.txt\r\n"                  // 14
                  "  Schreibe complete\r\n"               // 15
                  "Ende Wenn\r\n");                       // 16
        dir.write("weg.cfg",
                  "Datei mailer.cfg\r\nLoesche Zeile node 2:1/1.$PNT$\r\n"
                  "Datei links.cfg\r\nTextmarke ; +++ QUILDAR-MARKE +++\r\nBlockanfang Link\r\n"
                  "Loesche Block Aka 2:1/1.$PNT$\r\nStarte flaky1.exe gone\r\n");
        place_child(dir.path(), "flaky1.exe");
        place_child(dir.path(), "flaky2.exe");
    }
    // The road broken off at its last program.
    support::RunResult broken_road() const {
        dir.write("flaky2.code", "3");
        return run({"-c", "-n1:Eva Muster"});
    }
    std::vector<std::string> env_lines(const std::string& program) const {
        return support::lines_of(dir.read(program + ".env"));
    }
};

std::string result_passwords(const std::vector<std::string>& log) {
    std::string last;
    for (const auto& l : log)
        if (l.starts_with("+ Ergebnis:")) last = l;
    return last;
}

TEST(QuildarWayBack, TheValuesAreKeptUntilThePointStandsAndTheRoadIsFinished) {
    HalfNode node;
    const auto r = node.broken_road();
    ASSERT_EQ(r.exit_code, 1) << r.out;
    const std::string first_result = result_passwords(node.log());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(first_result, m, std::regex(R"(PWD: (\w{8}), (\w{8}),)")))
        << first_result;
    const std::string pwd1 = m[1], pwd2 = m[2];

    // the kept values: the passwords, the values, the script and what is done, its owner's
    ASSERT_TRUE(node.dir.exists("quildar-3.offen"));
    const std::string kept = node.dir.read("quildar-3.offen");
    for (const std::string& line : std::vector<std::string>{
             "Point=3", "Skript=quildar.cfg", "Rueckweg=weg.cfg", "PWD1=" + pwd1, "PWD2=" + pwd2,
             "N1=Eva Muster", "Erledigt=3", "Erledigt=7", "Erledigt=11"})
        EXPECT_NE(kept.find(line + "\r\n"), std::string::npos) << line << "\n" << kept;
    EXPECT_EQ(kept.find("Erledigt=12"), std::string::npos) << kept;
#ifndef _WIN32
    EXPECT_EQ(fs::status(node.dir / "quildar-3.offen").permissions(), fs::perms(0600));
#endif
    // the summary names the two ways on, each a command to run as it stands
    EXPECT_NE(r.out.find("\n  Fertigstellen: quildar -weiter:3\n  Austragen: quildar -del:3 -c "
                         "-cfg:weg.cfg\nProgrammende (1).\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(node.dir.exists("done.txt"));  // the script saw the failure
    EXPECT_EQ(node.env_lines("flaky1"),
              (std::vector<std::string>{"QUILDAR_DRYRUN=0 QUILDAR_IDEMPOTENT=0 "}));
    const std::string mailer = node.dir.read("mailer.cfg");
    const std::string links = node.dir.read("links.cfg");

    // a rehearsal of finishing asks every program again and changes nothing
    node.dir.write("flaky2.code", "0");
    const auto rehearsal = node.run({"-weiter:3", "-scrn"});
    EXPECT_EQ(rehearsal.exit_code, 0) << rehearsal.out;
    EXPECT_EQ(node.dir.read("quildar-3.offen"), kept);
    EXPECT_EQ(node.dir.read("mailer.cfg"), mailer);
    EXPECT_EQ(node.dir.read("links.cfg"), links);
    EXPECT_FALSE(node.dir.exists("done.txt"));
    EXPECT_EQ(node.env_lines("flaky1").back(), "QUILDAR_DRYRUN=1 QUILDAR_IDEMPOTENT=1 ");

    // finishing: only what is not done yet, with the kept values
    const auto finished = node.run({"-weiter:3"});
    EXPECT_EQ(finished.exit_code, 0) << finished.out;
    EXPECT_NE(finished.out.find("Point-Nr. 3 fertiggestellt."), std::string::npos) << finished.out;
    EXPECT_EQ(node.dir.read("mailer.cfg"), mailer);  // its line stood already
    EXPECT_EQ(node.dir.read("links.cfg"), links);
    EXPECT_EQ(node.dir.read("point.ctl"), "PW=" + pwd2 + "\r\nNAME=Eva Muster\r\n");
    EXPECT_EQ(node.dir.read("done.txt"), "complete\r\n");
    EXPECT_EQ(node.env_lines("flaky1").size(), 2u);  // the road and the rehearsal only
    EXPECT_EQ(node.env_lines("flaky2").back(), "QUILDAR_DRYRUN=0 QUILDAR_IDEMPOTENT=1 ");
    EXPECT_EQ(result_passwords(node.log()), first_result);
    EXPECT_FALSE(node.dir.exists("quildar-3.offen"));
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1\r\n2\r\n3\r\n");

    // once more: nothing kept, nothing to do, nothing changed
    const auto again = node.run({"-weiter:3"});
    EXPECT_EQ(again.exit_code, 8) << again.out;
    EXPECT_EQ(node.dir.read("mailer.cfg"), mailer);
    EXPECT_EQ(node.dir.read("done.txt"), "complete\r\n");
}

// A run killed between a change and the note that it was done: finishing finds the line
// where it would write it, and does not write it twice.
TEST(QuildarWayBack, TheLineAKillCutOffIsNotWrittenTwice) {
    HalfNode node;
    ASSERT_EQ(node.broken_road().exit_code, 1);
    std::string kept = node.dir.read("quildar-3.offen");
    const std::size_t at = kept.find("Erledigt=11\r\n");
    ASSERT_NE(at, std::string::npos) << kept;
    kept.erase(at, 13);
    node.dir.write("quildar-3.offen", kept);
    const std::string links = node.dir.read("links.cfg");
    node.dir.write("flaky2.code", "0");
    const auto r = node.run({"-weiter:3"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(node.dir.read("links.cfg"), links);
    EXPECT_TRUE(contains(node.log(), "-   Die Zeile steht bereits an ihrem Platz."));
}

// Taking a half-made point off: every program is told that what is gone already counts as
// done; the kept values go with the number.
TEST(QuildarWayBack, AHalfMadePointIsTakenOff) {
    HalfNode node;
    ASSERT_EQ(node.broken_road().exit_code, 1);
    const auto r = node.run({"-del:3", "-c", "-cfg:weg.cfg"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(node.dir.read("mailer.cfg"), "node 2:1/1.1 AAAA\r\n; +++ QUILDAR-MARKE +++\r\n");
    EXPECT_EQ(node.dir.read("links.cfg"),
              "Link One\r\nAka 2:1/1.1\r\n\r\n; +++ QUILDAR-MARKE +++\r\n");
    EXPECT_EQ(node.env_lines("flaky1").back(), "QUILDAR_DRYRUN=0 QUILDAR_IDEMPOTENT=1 ");
    EXPECT_FALSE(node.dir.exists("quildar-3.offen"));
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1\r\n2\r\n");
    // and again: the number is gone
    EXPECT_EQ(node.run({"-del:3", "-c", "-cfg:weg.cfg"}).exit_code, 5);
}

// What cannot be finished is refused, and nothing changes.
TEST(QuildarWayBack, WhatCannotBeFinishedIsRefused) {
    HalfNode node;
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"-weiter:"}, 6},
        {{"-weiter:x"}, 6},
        {{"-weiter:0"}, 6},
        {{"-weiter:2:1/1.3"}, 6},
        {{"-weiter:3", "-del:3"}, 6},
        {{"-weiter:2"}, 8},  // nothing kept for it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto r = node.run(c.args);
        EXPECT_EQ(r.exit_code, c.code) << r.out;
    }
    EXPECT_EQ(node.dir.read("QUILDAR.TXT"), "1\r\n2\r\n");
    EXPECT_FALSE(node.dir.exists("point.ctl"));

    // a road is finished only by the script it began with
    ASSERT_EQ(node.broken_road().exit_code, 1);
    const std::string kept = node.dir.read("quildar-3.offen");
    node.dir.write("quildar.cfg", node.dir.read("quildar.cfg") + "Schreibe more\r\n");
    const auto r = node.run({"-weiter:3"});
    EXPECT_EQ(r.exit_code, 9) << r.out;
    EXPECT_EQ(node.dir.read("quildar-3.offen"), kept);

    // a rehearsal keeps nothing
    HalfNode other;
    other.dir.write("flaky2.code", "3");
    EXPECT_EQ(other.run({"-c", "-scrn"}).exit_code, 1);
    EXPECT_FALSE(other.dir.exists("quildar-3.offen"));
}

}  // namespace
}  // namespace quildar::e2e
