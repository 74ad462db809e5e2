// Crafted point applications, as a stranger mails them, taken by the sample node's own
// macro file and script ("quildar -m -c" with the passwords given, so that two runs can be
// compared byte for byte). An applicant cannot steer the road: what QUILDAR takes from the
// application is data. Each attack's node ends as a node that took the harmless
// application it reduces to: every companion copies the configured default entry, no line
// of a file the script did not name reaches a log or the console, the road ends.
//
// The last tests hand crafted control files to the companions directly: those attacks are
// stopped by the companions' own readers.

#include <sys/stat.h>

#include <optional>

#include "sample_node.h"

namespace e2e {
namespace {

const std::vector<std::string> kRun = {"-m", "-c", "-pwd:GEHEIM12"};

// An application as the sample node's form has it, with the given name and place lines
// (the text behind "Name: " and "Wohnort: ", any bytes).
std::string application(const std::string& name, const std::string& place = "Hamburg") {
    return "Pointantrag fuer 2:2448/1000\r\n\r\nName: " + name + "\r\nWohnort: " + place +
           "\r\nEchomail: ja\r\nPacker: ZIP\r\n\r\nHallo Sam!\r\n";
}

// Takes on the application (the first one in name order) on a fresh sample node; returns
// the node and QUILDAR's result.
struct Taken {
    std::unique_ptr<SampleNode> node;
    support::RunResult result;
    std::string log;
};
Taken take(const std::string& form) {
    Taken t;
    t.node = std::make_unique<SampleNode>();
    t.node->write("inbound/antrag-aaa.txt", form);
    t.result = t.node->quildar(kRun);
    t.log = t.node->file("quildar.log");
    return t;
}

// Every file of the node as the reference node has it (FMail's time stamp aside).
void same_files(const SampleNode& attacked, const SampleNode& reference) {
    for (const auto& name : node_files())
        EXPECT_EQ(without_time_stamps(name, attacked.file(name)),
                  without_time_stamps(name, reference.file(name)))
            << name;
    EXPECT_EQ(attacked.file("QUILDAR.TXT"), reference.file("QUILDAR.TXT"));
}

bool holds(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

// A lone CR, a NUL or another control character inside the name ended it for QUILDAR:
// ORVEL never saw an #include, a [General] section or an endless /dev/zero; every
// companion copies the default entry .1, as for a plain "Eve".
TEST(Attack, ControlCharactersInAValueEndIt) {
    const Taken reference = take(application("Eve"));
    ASSERT_EQ(reference.result.exit_code, 0) << reference.result.out;
    const std::string shadow = support::read_file("/etc/passwd").substr(0, 10);
    struct Case {
        const char* label;
        std::string name;
    } cases[] = {
        {"CR #include /etc/shadow", "Eve\r#include /etc/shadow"},
        {"CR #include /etc/passwd", "Eve\r#include /etc/passwd"},
        {"CR [General] DefaultPoint .3", "Eve\r[General]\rDefaultPoint=2:2448/1000.3\r[point.ctl]"},
        {"CR #include /dev/zero", "Eve\r#include /dev/zero"},
        {"NUL #include /etc/passwd", std::string("Eve\0#include /etc/passwd", 25)},
        {"NUL [General]", std::string("Eve\0[General]\0DefaultPoint=2:2448/1000.3", 40)},
        {"ESC", "Eve\x1b[2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Taken t = take(application(c.name));
        EXPECT_EQ(t.result.exit_code, 0) << t.result.out;
        same_files(*t.node, *reference.node);
        // nothing of a file the script did not name reaches a log or the console
        for (const std::string& text :
             {t.result.out, t.result.err, t.log,
              fs::exists(t.node->path() / "orvel.log") ? t.node->file("orvel.log") : ""})
            EXPECT_FALSE(holds(text, shadow) || holds(text, "root:")) << text;
        EXPECT_TRUE(holds(t.log, "Speichere 'Eve'")) << t.log;
    }
}

// "$N2$" in the name and a place of 249 characters: an outside value is never expanded
// again, so the name stays short and MORVANE and BRENNICK never see a control line of
// more than their piece, nor a Default_Point of the applicant's choosing.
TEST(Attack, APlaceholderInAValueStaysText) {
    const std::string name = "$N2$Default_Point=2:2448/1000.3";
    const Taken reference = take(application(name, "Hamburg"));
    ASSERT_EQ(reference.result.exit_code, 0) << reference.result.out;
    const Taken t = take(application(name, std::string(249, 'H')));
    EXPECT_EQ(t.result.exit_code, 0) << t.result.out;
    same_files(*t.node, *reference.node);
    EXPECT_TRUE(holds(t.node->file("tosser.cfg"), "Link " + name + "\n"))
        << t.node->file("tosser.cfg");
}

// ".Com" in a name keeps PARLO's shell start a shell start: PARLO runs, with the name as
// one argument, and the road ends with 0.
TEST(Attack, ADotComInANameStartsNothingElse) {
    const Taken t = take(application("Max.Com Mustermann"));
    EXPECT_EQ(t.result.exit_code, 0) << t.result.out;
    EXPECT_EQ(returned(t.log, "parlo"), std::optional<int>(0)) << t.log;
    EXPECT_FALSE(holds(t.log, "Programm nicht gefunden")) << t.log;
    const support::RunResult shown =
        support::run(support::program("nodegen"),
                     {"show", "imail", (t.node->path() / "imail").string(), "2:2448/1000.5"});
    EXPECT_EQ(shown.exit_code, 0) << shown.out;
    EXPECT_TRUE(holds(shown.out, "Max.Com Mustermann")) << shown.out;
}

// A log that opens but takes no byte (a full disk): the point is set up, the result (the
// only record of the passwords) is on the console, and QUILDAR ends with a code of its own.
TEST(Attack, AFullLogDiskLosesNoResult) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    SampleNode node;
    const support::RunResult r = node.quildar({"-m", "-c", "-pwd:GEHEIM12", "-l:/dev/full"});
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_TRUE(holds(r.out, "Logfile '/dev/full' kann nicht geschrieben werden.")) << r.out;
    EXPECT_TRUE(holds(r.out, "Ergebnis: Point-Nr.: 5, PWD: GEHEIM12, GEHEIM12, GEHEIM12, GEHEIM12"))
        << r.out;
    EXPECT_TRUE(holds(node.file("QUILDAR.TXT"), "\n5\n"));
}

// The companions' control files hold passwords: the script creates them readable by their
// owner only (seen by a program that the script starts in TAMBROOK's place).
TEST(Attack, ControlFilesAreTheOwnersAlone) {
    SampleNode node;
    node.write("bin/TAMBROOK.EXE",
               "#!/bin/sh\nstat -c '%n %a' point.ctl morvane.ctl brennick.ctl tambrook.ctl "
               "> modes.txt\nexec tambrook \"$@\"\n");
    fs::permissions(node.path() / "bin/TAMBROOK.EXE", fs::perms(0700));
    const support::RunResult r = node.quildar(kRun);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(node.file("modes.txt"),
              "point.ctl 600\nmorvane.ctl 600\nbrennick.ctl 600\ntambrook.ctl 600\n");
}

// ---- the companions' readers, given crafted control files directly ------------------

// A control file whose name line holds a lone CR and an #include: ORVEL reads the line
// whole and includes nothing. (Stopped by ORVEL's reader; QUILDAR never writes such a line.)
TEST(Attack, OrvelReadsALoneCrAsPartOfItsLine) {
    SampleNode node;
    node.write("point.ctl",
               "[point.ctl]\r\nPOINTNAME=Eve\r#include /etc/passwd\r\n"
               "POINTNUMBER=5\r\nPASSWORD=GEHEIM12\r\n");
    support::RunOptions o;
    o.cwd = node.path();
    const support::RunResult r =
        support::run(node.path() / "bin/orvel", {"-lorvel.log", "point.ctl"}, o);
    const std::string log = fs::exists(node.path() / "orvel.log") ? node.file("orvel.log") : "";
    EXPECT_FALSE(holds(r.out + r.err + log, "root:")) << r.out << r.err << log;
}

// A name line longer than MORVANE's and BRENNICK's piece of 254 characters, whose rest
// reads "Default_Point=...3": the rest never becomes a key of its own. Either the line is
// refused and nothing changes, or the name is cut to its field and the new entry is the
// one a plain name of those characters gives: a copy of .1. (Stopped by their readers.)
TEST(Attack, ALongLineNeverBecomesTwoKeys) {
    const std::string long_name = std::string(249, 'H') + "Default_Point=2:2448/1000.3";
    for (const std::string program : {"morvane", "brennick"}) {
        SCOPED_TRACE(program);
        const bool morvane = program == "morvane";
        const std::string file = morvane ? "fastecho/FASTECHO.CFG" : "filescan/FILESCAN.CFG";
        const auto control = [&](const std::string& name) {
            return morvane ? "FastEcho.CFG=fastecho/FASTECHO.CFG\r\nPointnummer=2:2448/1000.5\r\n"
                             "Default_Point=2:2448/1000.1\r\nName=" +
                                 name +
                                 "\r\nPKT_Passwort=GEHEIM12\r\nAfix_Passwort=GEHEIM12\r\n"
                                 "Flag_Dir=fastecho\r\n"
                           : "FileScan.CFG=filescan/FILESCAN.CFG\r\nPointnummer=2:2448/1000.5\r\n"
                             "Default_Point=2:2448/1000.1\r\nName=" +
                                 name + "\r\nPasswort=GEHEIM12\r\n";
        };
        const auto run = [&](SampleNode& node, const std::string& name) {
            node.write("x.ctl", control(name));
            support::RunOptions o;
            o.cwd = node.path();
            return support::run(node.path() / "bin" / program, {"x.ctl"}, o);
        };
        SampleNode attacked, reference;
        const std::string before = attacked.file(file);
        run(attacked, long_name);
        if (attacked.file(file) == before) continue;  // refused: nothing changed
        ASSERT_EQ(run(reference, long_name.substr(0, 35)).exit_code, 0);
        EXPECT_EQ(attacked.file(file), reference.file(file));
    }
}

}  // namespace
}  // namespace e2e
