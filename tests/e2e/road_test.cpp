// The road of a point through the sample node in examples/node, as its operator takes it:
// "quildar -m -c" in the node folder reads the first application in inbound/, gives out the
// number and four passwords, edits the mailer's and the tosser's configurations at their
// markers, writes the companions' control files and starts all six. Afterwards every
// product file holds the new point, copied from the default point 2:2448/1000.1, and
// everything else in it is as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "examples/generator/fixtures.h"
#include "sample_node.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using support::get_u16;
using support::get_u32;
using support::read_file;
using support::RunResult;

// ---- bytes ----------------------------------------------------------------------------

std::string addr(std::uint16_t point) {
    return fixtures::address_bytes({2, 2448, 1000, point});
}
std::string u16(std::uint16_t v) {
    return fixtures::le16(v);
}

// The text cut to n bytes and filled up with NULs.
std::string padded(std::string_view text, std::size_t n) {
    return support::Bytes().padded(text, n);
}

// A length byte and the characters, at most `max` of them.
std::string counted(std::string_view text, std::size_t max) {
    return support::Bytes().counted(text.substr(0, max));
}

// `base` with the given bytes written over it at their offsets.
std::string overlay(std::string base, const std::map<std::size_t, std::string>& fields) {
    for (const auto& [at, bytes] : fields) base.replace(at, bytes.size(), bytes);
    return base;
}

// Empty when equal; else where two files part, which says more than a dump of both.
std::string difference(const std::string& actual, const std::string& expected) {
    if (actual == expected) return "";
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           " (expected), first difference at byte " + std::to_string(at);
}

// ---- the run --------------------------------------------------------------------------

// What one run of QUILDAR gave out, read from its result line.
struct Given {
    unsigned number = 0;
    std::string pwd[4];  // session, packet, Areafix, file echo (see the node's quildar.cfg)
};

struct PointRun {
    RunResult result;
    std::string log;                     // this run's part of quildar.log
    std::map<std::string, int> started;  // program started -> its return code
    Given given;
};

// A value of the application form: the rest of the line "Key: value".
std::string form_value(const std::string& form, const std::string& key) {
    for (std::string line : support::lines_of(form)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with(key + ": ")) return line.substr(key.size() + 2);
    }
    return "";
}

// Finds an installed binkd, also where a user's PATH does not look (/usr/sbin).
fs::path find_binkd() {
    std::vector<fs::path> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            dirs.emplace_back(std::string(rest.substr(0, colon)));
            rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
        }
    }
    dirs.emplace_back("/usr/sbin");
    dirs.emplace_back("/usr/local/sbin");
    for (const auto& dir : dirs) {
        std::error_code ec;
        if (!dir.empty() && fs::is_regular_file(dir / "binkd", ec)) return dir / "binkd";
    }
    return {};
}

class SampleNode : public testing::Test {
  protected:
    void SetUp() override {
        node_ = tmp_.path() / "node";
        fs::copy(SAMPLE_NODE_DIR, node_, fs::copy_options::recursive);
        const RunResult made =
            support::run(support::program("nodegen"), {"sample", node_.string()});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        // the node's bin/: the programs beside ORVEL's program control file, as an operator
        // installs them
        for (const char* name :
             {"quildar", "orvel", "zelm", "brennick", "morvane", "parlo", "tambrook"})
            support::install_program(name, node_ / "bin");
    }

    std::string file(const std::string& name) const { return read_file(node_ / name); }

    // The product files and text configurations, as they are now.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const char* name :
             {"fastecho/FASTECHO.CFG", "filescan/FILESCAN.CFG", "fmail/FMAIL.NOD", "fd/PASSWORD.FD",
              "imail/NODES.DAT", "allfix/NODEFILE.FIX", "allfix/NODEFILE.IDX", "binkd.cfg",
              "tosser.cfg", "QUILDAR.TXT"})
            files[name] = file(name);
        return files;
    }

    // The first application in name order: the one the node's macro file reads.
    std::string next_application() const {
        std::vector<fs::path> forms;
        for (const auto& entry : fs::directory_iterator(node_ / "inbound"))
            if (entry.is_regular_file()) forms.push_back(entry.path());
        std::sort(forms.begin(), forms.end());
        return forms.empty() ? "" : read_file(forms.front());
    }

    // "quildar -m -c" in the node folder, the programs found along PATH.
    PointRun take_point() {
        PointRun run;
        std::string log_before;
        if (fs::exists(node_ / "quildar.log")) log_before = file("quildar.log");
        support::RunOptions o = e2e::quildar_options(node_);
        run.result =
            support::run(support::program("quildar"), e2e::for_this_system({"-m", "-c"}), o);
        run.log = file("quildar.log").substr(log_before.size());

        // each "Starte" line is followed by the return code of what it started
        std::string program;
        for (std::string line : support::lines_of(run.log)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t start = line.find("QDR    Starte ");
            if (start != std::string::npos) {
                std::string words = line.substr(start + 14);
                if (words.starts_with("IMAIL=")) words = words.substr(words.find(' ') + 1);
                program = words.substr(0, words.find(' '));
            }
            const std::size_t code = line.find("Returncode: ");
            if (code != std::string::npos && !program.empty())
                run.started[program] = std::stoi(line.substr(code + 12));
            if (line.find("Programm nicht gefunden") != std::string::npos)
                run.started[program] = -1;
            const std::size_t result = line.find("Ergebnis: Point-Nr.: ");
            if (result != std::string::npos) {
                std::string rest = line.substr(result + 21);
                run.given.number = static_cast<unsigned>(std::stoul(rest));
                rest = rest.substr(rest.find("PWD: ") + 5);
                for (auto& pwd : run.given.pwd) {
                    pwd = rest.substr(0, rest.find(','));
                    rest = rest.find(", ") == std::string::npos ? ""
                                                                : rest.substr(rest.find(", ") + 2);
                }
            }
        }
        return run;
    }

    support::TempDir tmp_;
    fs::path node_;
};

TEST_F(SampleNode, EveryCompanionEndsWithZeroAndTheApplicationIsFiledAway) {
    const PointRun run = take_point();
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_NE(run.log.find("Programmende (0)"), std::string::npos) << run.log;
#ifdef _WIN32
    // cmd.exe's lines: the control files' removal and bin\ablegen.cmd
    const std::vector<std::string> programs = {"ZELM.EXE",     "ORVEL.EXE",       "MORVANE.EXE",
                                               "BRENNICK.EXE", "PARLO.EXE",       "TAMBROOK.EXE",
                                               "for",          "bin\\ablegen.cmd"};
#else
    const std::vector<std::string> programs = {"ZELM.EXE",     "ORVEL.EXE", "MORVANE.EXE",
                                               "BRENNICK.EXE", "parlo",     "TAMBROOK.EXE",
                                               "rm",           "mkdir"};
#endif
    for (const std::string& program : programs) {
        ASSERT_TRUE(run.started.count(program)) << program << " was not started\n" << run.log;
        EXPECT_EQ(run.started.at(program), 0) << program << "\n" << run.log;
    }
    // the registry had 1 to 4: the new point is 5, and the registry says so
    EXPECT_EQ(run.given.number, 5u) << run.log;
    EXPECT_TRUE(file("QUILDAR.TXT").ends_with("\n5\n")) << file("QUILDAR.TXT");
    EXPECT_TRUE(fs::exists(node_ / "inbound/erledigt/antrag-beispiel.txt"));
    EXPECT_FALSE(fs::exists(node_ / "inbound/antrag-beispiel.txt"));
}

TEST_F(SampleNode, ProductFilesHoldTheNewPointAndKeepEveryOtherByte) {
    const std::string name = form_value(next_application(), "Name");
    ASSERT_FALSE(name.empty());
    const auto before = snapshot();
    const PointRun run = take_point();
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const Given& g = run.given;
    ASSERT_EQ(g.number, 5u) << run.log;
    const std::string session = g.pwd[0], packet = g.pwd[1], areafix = g.pwd[2], tic = g.pwd[3];

    {  // FastEcho: the node count raised, the new record behind the last one, a backup
        SCOPED_TRACE("FASTECHO.CFG");
        const std::string& old = before.at("fastecho/FASTECHO.CFG");
        const std::size_t count = get_u16(old, 6), size = get_u16(old, 4638);
        const std::size_t list = 4644 + get_u32(old, 4640), end = list + count * size;
        const std::string templ = old.substr(list, size);  // .1, the first record
        const std::string record = overlay(templ, {{0, addr(5)},
                                                   {8, addr(5)},
                                                   {27, padded(packet, 9)},
                                                   {36, padded(areafix, 9)},
                                                   {59, padded(name, 36)}});
        const std::string expected =
            overlay(old.substr(0, end), {{6, u16(static_cast<std::uint16_t>(count + 1))}}) +
            record + old.substr(end);
        EXPECT_EQ(difference(file("fastecho/FASTECHO.CFG"), expected), "");
        EXPECT_EQ(difference(file("fastecho/morvane.bak"), old), "");
        // before and after, a file whose counts FastEcho can walk
        EXPECT_EQ(fixtures::fastecho::check(old), "");
        EXPECT_EQ(fixtures::fastecho::check(file("fastecho/FASTECHO.CFG")), "");
    }
    {  // FMail: inserted in address order (behind .4), header count and change time anew
        SCOPED_TRACE("FMAIL.NOD");
        const std::string& old = before.at("fmail/FMAIL.NOD");
        const std::string now = file("fmail/FMAIL.NOD");
        const std::size_t count = get_u16(old, 46), size = get_u16(old, 48);
        ASSERT_EQ(size, 256u);  // as FMail 2.x writes it
        const std::string templ = old.substr(50, size);
        const std::string record = overlay(templ, {{0, "ON"},
                                                   {4, addr(5)},
                                                   {32, padded(name, 36)},
                                                   {68, padded(packet, 18)},
                                                   {86, padded(packet, 9)}});
        ASSERT_GE(now.size(), 50u);
        const std::string expected =
            overlay(old,
                    {{42, now.substr(42, 4)}, {46, u16(static_cast<std::uint16_t>(count + 1))}}) +
            record;
        EXPECT_EQ(difference(now, expected), "");
        EXPECT_GE(get_u32(now, 42), get_u32(old, 42));
    }
    {  // FrontDoor: one record appended
        SCOPED_TRACE("PASSWORD.FD");
        EXPECT_EQ(difference(file("fd/PASSWORD.FD"),
                             before.at("fd/PASSWORD.FD") + addr(5) + padded(session, 9) + "\x01"),
                  "");
    }
    {  // IMail: the copy of the default node goes right in front of it (the first record)
        SCOPED_TRACE("NODES.DAT");
        const std::string& old = before.at("imail/NODES.DAT");
        const std::string templ = old.substr(1024, 1024);
        const std::string record = overlay(templ, {{1, addr(5)},
                                                   {9, padded(name, 37)},
                                                   {46, padded(areafix, 21)},
                                                   {67, padded(packet, 9)},
                                                   {672, padded(tic, 21)}});
        EXPECT_EQ(
            difference(file("imail/NODES.DAT"), old.substr(0, 1024) + record + old.substr(1024)),
            "");
    }
    {  // Allfix: appended behind a backup; only the texts' length bytes and characters change
        SCOPED_TRACE("NODEFILE.FIX");
        const std::string& old = before.at("allfix/NODEFILE.FIX");
        const std::string record = overlay(old.substr(0, 388), {{0, addr(5)},
                                                                {8, counted(name, 35)},
                                                                {44, counted(tic, 20)},
                                                                {111, counted(tic, 20)}});
        EXPECT_EQ(difference(file("allfix/NODEFILE.FIX"), old + record), "");
        EXPECT_EQ(difference(file("allfix/NODEFILE.BAK"), old), "");
        // the old records keep their numbers 0 to 3; the new one, the largest address, gets 4
        EXPECT_EQ(difference(file("allfix/NODEFILE.IDX"),
                             before.at("allfix/NODEFILE.IDX") + addr(5) + u16(4)),
                  "");
    }
    {  // FileScan 1.60: the link count raised, the new link behind the last one, a backup
        SCOPED_TRACE("FILESCAN.CFG");
        const std::string& old = before.at("filescan/FILESCAN.CFG");
        // walk to the link list: every part before it has its fixed size or its counts
        std::size_t at = 0;
        const auto count = [&] {
            at += 2;
            return static_cast<std::size_t>(get_u16(old, at - 2));
        };
        const auto skip_counted = [&] { at += 1 + static_cast<unsigned char>(old[at]); };
        at = 2 + 2 + 36;
        at += count() * 8;
        at += 1106 + 164;
        at += count() * 86;
        for (std::size_t g = 0, groups = count(); g < groups; ++g) {
            at += 51 + 36;
            for (std::size_t e = 0, entries = count(); e < entries; ++e) {
                skip_counted();
                at += 1;
                skip_counted();
                skip_counted();
                at += 3;
            }
            at += 36;
        }
        at += count() * 91;
        for (std::size_t e = 0, entries = count(); e < entries; ++e) {
            at += 8;
            skip_counted();
            at += 2;
        }
        const std::size_t count_at = at;
        const std::size_t links = count();
        const std::size_t first = at;  // the default point's link, .1
        std::string templ_entry;
        for (std::size_t l = 0; l < links; ++l) {
            at += 429;
            for (std::size_t e = 0, echoes = count(); e < echoes; ++e) {
                skip_counted();
                at += 2;
            }
            at += count() * 10;
            if (l == 0) templ_entry = old.substr(at - 10, 10);  // its last address entry
        }
        ASSERT_EQ(templ_entry.substr(0, 8), addr(1));
        const std::string record = overlay(
            old.substr(first, 429), {{0, padded(counted(name, 35), 36)},
                                     {308, padded(counted(tic, 8), 9)},
                                     {317, padded(counted("Created by Brennick v2.01", 59), 60)}});
        const std::string expected =
            overlay(old.substr(0, at), {{count_at, u16(static_cast<std::uint16_t>(links + 1))}}) +
            record + u16(0) + u16(1) + addr(5) + templ_entry.substr(8) + old.substr(at);
        EXPECT_EQ(difference(file("filescan/FILESCAN.CFG"), expected), "");
        EXPECT_EQ(difference(file("filescan/brennick.bak"), old), "");
    }
}

TEST_F(SampleNode, TextConfigurationsGetTheNewLinesAtTheirMarkers) {
    const std::string form = next_application();
    ASSERT_EQ(form_value(form, "Echomail"), "ja");  // the first application wants echomail
    const auto before = snapshot();
    const PointRun run = take_point();
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const Given& g = run.given;
    ASSERT_EQ(g.number, 5u);
    const std::string marker = "# +++ QUILDAR-MARKE +++\n";
    const auto insert_before_marker = [&](std::string text, const std::string& lines) {
        const std::size_t at = text.find(marker);
        return at == std::string::npos ? text : text.insert(at, lines);
    };

    EXPECT_EQ(file("binkd.cfg"), insert_before_marker(before.at("binkd.cfg"),
                                                      "node 2:2448/1000.5 - " + g.pwd[0] + "\n"));

    std::string tosser = insert_before_marker(
        before.at("tosser.cfg"), "Link " + form_value(form, "Name") +
                                     "\nAka 2:2448/1000.5\nOurAka 2:2448/1000\nPktPwd " + g.pwd[1] +
                                     "\nAreafixPwd " + g.pwd[2] + "\nPacker " +
                                     form_value(form, "Packer") + "\nEchoMailFlavour Hold\n\n");
    // and the point reads the node's own areas
    for (const std::string area : {"EchoArea HH.ALLGEMEIN ", "EchoArea HH.TECHNIK "}) {
        const std::size_t at = tosser.find(area);
        ASSERT_NE(at, std::string::npos) << area;
        tosser.insert(tosser.find('\n', at), " 2:2448/1000.5");
    }
    EXPECT_EQ(file("tosser.cfg"), tosser);
}

TEST_F(SampleNode, BinkdReadsTheNewNodeWithItsPassword) {
#ifdef _WIN32
    GTEST_SKIP() << "binkd is Debian's POSIX program: the POSIX run of this test reads the file";
#endif
    const fs::path binkd = find_binkd();
    if (binkd.empty()) GTEST_SKIP() << "binkd is not installed (tools/test installs it)";
    const PointRun run = take_point();
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    ASSERT_EQ(run.given.number, 5u);

    // "binkd -d": dump the parsed configuration and exit; the paths are the node folder's
    support::RunOptions o;
    o.cwd = node_;
    const RunResult dump = support::run(binkd, {"-d", "binkd.cfg"}, o);
    ASSERT_EQ(dump.exit_code, 0) << dump.out << dump.err;
    std::string node_line;
    for (const std::string& line : support::lines_of(dump.out))
        if (line.find("2:2448/1000.5@") != std::string::npos) node_line = line;
    ASSERT_FALSE(node_line.empty()) << dump.out;
    EXPECT_NE(node_line.find(" - " + run.given.pwd[0] + " "), std::string::npos) << node_line;
}

TEST_F(SampleNode, SecondRunGivesTheNextNumberToTheNextApplication) {
    const PointRun first = take_point();
    ASSERT_EQ(first.given.number, 5u) << first.log;
    const std::string form = next_application();
    ASSERT_EQ(form_value(form, "Echomail"), "nein");  // this one wants netmail only
    const std::string name = form_value(form, "Name");
    const std::string tosser_before = file("tosser.cfg");

    const PointRun second = take_point();
    ASSERT_EQ(second.result.exit_code, 0) << second.result.err;
    EXPECT_EQ(second.given.number, 6u) << second.log;
    for (const auto& [program, code] : second.started) EXPECT_EQ(code, 0) << program;
    EXPECT_TRUE(file("QUILDAR.TXT").ends_with("\n5\n6\n"));
    EXPECT_TRUE(fs::exists(node_ / "inbound/erledigt/antrag-mueller.txt"));

    // without echomail the tosser gets the link, but no flavour and no areas
    const std::string tosser = file("tosser.cfg");
    EXPECT_NE(tosser.find("Link " + name + "\nAka 2:2448/1000.6\n"), std::string::npos);
    EXPECT_EQ(tosser.find("Aka 2:2448/1000.6\nOurAka 2:2448/1000\nPktPwd " + second.given.pwd[1] +
                          "\nAreafixPwd " + second.given.pwd[2] + "\nPacker ARJ\n\n# +++"),
              tosser.find("Aka 2:2448/1000.6\n"));
    const std::string marker = "# +++ QUILDAR-MARKE +++";
    EXPECT_EQ(tosser.substr(tosser.find(marker)), tosser_before.substr(tosser_before.find(marker)));

    // every product holds both new points; nodegen reads them back
    for (const auto& [product, folder] :
         std::vector<std::pair<std::string, std::string>>{{"fastecho", "fastecho"},
                                                          {"filescan", "filescan"},
                                                          {"fmail", "fmail"},
                                                          {"frontdoor", "fd"},
                                                          {"imail", "imail"},
                                                          {"allfix", "allfix"}}) {
        const RunResult shown = support::run(
            support::program("nodegen"),
            {"show", product, (node_ / folder).string(), "2:2448/1000.5", "2:2448/1000.6"});
        EXPECT_EQ(shown.exit_code, 0) << product << "\n" << shown.out << shown.err;
        if (product != "frontdoor") {  // FrontDoor keeps no names
            EXPECT_NE(shown.out.find(name), std::string::npos) << product << "\n" << shown.out;
        }
    }
}

}  // namespace
