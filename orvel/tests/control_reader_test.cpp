#include "control_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "settings.h"
#include "tests/support/support.h"
#include "tq_lib.h"
#include "tq_targets.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;

class OrvelReader : public testing::Test {
  protected:
    void SetUp() override {
        console_init();
        tq_lib().file_error_exit = 0;
    }

    // a name in the directory as the program writes it (with "\\" on Windows)
    std::string path(const char* name) const { return support::native((dir / name).string()); }

    // Reads a file as ORVEL reads its point control file (initial = "[point.ctl]") or
    // its program control file (initial = nullptr); returns what was said.
    std::string read(const char* name, const char* initial = "[point.ctl]") {
        testing::internal::CaptureStderr();
        tqFile* f = tqFile::create(path(name), 512);
        result = read_control_file(f, point_tags(s), general_handler(s), initial);
        tqFile::destroy(f);
        return testing::internal::GetCapturedStderr();
    }

    support::TempDir dir;
    Settings s;
    int result = -1;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(OrvelReader, MissingFileGivesZeroAndNoSettings) {
    std::string said = read("nothere.ctl");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said, "no control file " + path("nothere.ctl") + "\n");
    fs::create_directory(dir / "adir.ctl");
    said = read("adir.ctl");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(has(said, "ERROR! can't open control file " + path("adir.ctl") + "\n")) << said;
}

TEST_F(OrvelReader, EntriesCommentsAndSectionsOfBothFiles) {
    dir.write("orvel.ctl",
              "; program control file\r\n"
              "ignored=before any section\r\n"
              "[general]\r\n"
              "  FMailDir = " +
                  path("fm") +
                  "  \r\n"
                  "DefaultPoint=2:240/5.1\r\n"
                  "Foo=bar\r\n"
                  "KEY=\r\n"
                  "=value\r\n"
                  "novalue\r\n"
                  "[POINT.CTL]\r\n"
                  "PASSWORD= abc ;x\r\n");
    std::string said = read("orvel.ctl", nullptr);
    EXPECT_EQ(result, 1);
    std::string at = " in " + path("orvel.ctl") + " line ";
    EXPECT_EQ(said, "reading control file " + path("orvel.ctl") + "\n" + "unknown [General] entry" +
                        at + "6: Foo=bar\n" + "invalid [General] entry" + at + "7: KEY=\n" +
                        "invalid [General] entry" + at + "8: =value\n" + "invalid [General] entry" +
                        at + "9: novalue\n");
    EXPECT_EQ(s.fmail_dir, support::native(path("fm") + "/"));
    EXPECT_EQ(s.default_point.format(), "2:240/5.1");
    EXPECT_EQ(s.password, "ABC ;X");  // a ";" inside a line is no comment
}

TEST_F(OrvelReader, PointNumberTakesTheDefaultPointAsItIsThen) {
    dir.write("p.ctl",
              "POINTNUMBER=7\n[General]\nDefaultPoint=2:240/5.1@fidonet\n"
              "[point.ctl]\nPOINTNAME=Early\n");
    read("p.ctl");
    EXPECT_EQ(s.new_point.format(), "0:0/0.7");
    dir.write("q.ctl", "[General]\nDefaultPoint=2:240/5.1@fidonet\n[point.ctl]\nPOINTNUMBER=7x\n");
    read("q.ctl");
    EXPECT_EQ(s.new_point.format(), "2:240/5.7");
    EXPECT_EQ(s.new_point.domain, "fidonet");
    // the later of POINTNUMBER and POINTAKA wins
    dir.write("r.ctl", "POINTNUMBER=7\nPOINTAKA=3:1/2.4\n");
    read("r.ctl");
    EXPECT_EQ(s.new_point.format(), "3:1/2.4");
    dir.write("t.ctl", "POINTAKA=3:1/2.4\nPOINTNUMBER=none\n");
    read("t.ctl");
    EXPECT_EQ(s.new_point.format(), "2:240/5.0");
}

TEST_F(OrvelReader, InvalidAddressesAreReportedButKept) {
    dir.write("p.ctl", "[General]\nDefaultPoint=240/5\n[point.ctl]\nPOINTAKA=2:0/1.1\n");
    std::string said = read("p.ctl");
    EXPECT_TRUE(has(said, "invalid [General] entry in " + path("p.ctl") +
                              " line 2: "
                              "DefaultPoint=240/5\n"))
        << said;
    EXPECT_TRUE(has(said, "invalid [point.ctl] entry in " + path("p.ctl") +
                              " line 4: "
                              "POINTAKA=2:0/1.1\n"))
        << said;
    EXPECT_EQ(s.new_point.format(), "2:0/1.1");
    // a default point from the command line is not replaced
    s.default_from_command_line = true;
    s.default_point.parse("2:240/5");
    dir.write("q.ctl", "[General]\nDefaultPoint=3:1/1\n");
    EXPECT_EQ(read("q.ctl"), "reading control file " + path("q.ctl") + "\n");
    EXPECT_EQ(s.default_point.format(), "2:240/5.0");
}

TEST_F(OrvelReader, FMailDirTooLongIsInvalid) {
    std::string ok(114, 'd'), too_long(115, 'd');
    dir.write("p.ctl", "[General]\nFMailDir=" + ok + "\nFMailDir=" + too_long + "\n");
    std::string said = read("p.ctl");
    EXPECT_EQ(s.fmail_dir, support::native(fs::current_path().string() + "/" + ok + "/"));
    EXPECT_TRUE(has(said, "invalid [General] entry in " + path("p.ctl") +
                              " line 3: FMailDir=" + too_long + "\n"))
        << said;
}

TEST_F(OrvelReader, SectionsWithTrailingTextAreUnknownUntilTheNextSection) {
    dir.write("p.ctl",
              "[General]\n"
              "[point.ctl] ; the point\n"
              "POINTNAME=Hidden\n"
              "[point.ctl]\n"
              "PASSWORD=pw\n"
              "[other]\n"
              "POINTNAME=Hidden too\n");
    std::string said = read("p.ctl");
    EXPECT_EQ(said, "reading control file " + path("p.ctl") + "\n" +
                        "unknown tag [point.ctl] ; the point in " + path("p.ctl") + " line 2\n" +
                        "unknown tag [other] in " + path("p.ctl") + " line 6\n");
    EXPECT_EQ(s.point_name, "");
    EXPECT_EQ(s.password, "PW");
}

TEST_F(OrvelReader, NoTagsFoundOnlyWithoutSectionLineOrInitialSection) {
    dir.write("p.ctl", "POINTNAME=x\n");
    EXPECT_TRUE(has(read("p.ctl", nullptr), "no tags found in " + path("p.ctl") + "\n"));
    EXPECT_EQ(s.point_name, "");  // lines before any section are ignored
    EXPECT_FALSE(has(read("p.ctl"), "no tags found"));
    EXPECT_EQ(s.point_name, "x");
    dir.write("q.ctl", "[Whatever]\n");
    EXPECT_FALSE(has(read("q.ctl", nullptr), "no tags found"));
}

TEST_F(OrvelReader, HandlerlessTagIsAnnouncedAndItsLinesIgnored) {
    dir.write("p.ctl", "[quiet]\nX=1\n[General]\nDefaultPoint=2:2/2\n");
    testing::internal::CaptureStderr();
    tqFile* f = tqFile::create(path("p.ctl"), 512);
    std::vector<TagEntry> tags{TagEntry{"[Quiet]", nullptr}};
    read_control_file(f, tags, general_handler(s), nullptr);
    tqFile::destroy(f);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(said, "no function supplied for tag [Quiet] in " + path("p.ctl") + " line 1\n"))
        << said;
    EXPECT_FALSE(has(said, "X=1"));
    EXPECT_EQ(s.default_point.format(), "2:2/2.0");
}

TEST_F(OrvelReader, DirectiveSpellings) {
    dir.write("x.ctl", "[point.ctl]\nPOINTNAME=included\n");
    struct Case {
        const char* line;
        bool included;
        const char* message;  // besides "including", if any
    } cases[] = {
        {"#include x.ctl", true, nullptr},
        {"#INCLUDE x.ctl", true, nullptr},
        {"#Include\t\"x.ctl\"", true, nullptr},
        {"#include <x.ctl>", true, nullptr},
        {"#include \"x.ctl", true, nullptr},
        {"#include x.ctl   ", true, nullptr},
        {"# include x.ctl", false, nullptr},
        {"#1 x", false, nullptr},
        {"#", false, nullptr},
        {"#includex.ctl", false, "unknown directive `#includex.ctl' in "},
        {"#include", false, "unknown directive `#include' in "},
        {"#include \"\"", false, "missing file name for `#include \"\"' in "},
        {"#include <>", false, "missing file name for `#include <>' in "},
        {"#include nothere.ctl", false, "can't open `#include nothere.ctl' in "},
        {"#define x", false, "unknown directive `#define x' in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        s = Settings{};
        dir.write("p.ctl", std::string(c.line) + "\n");
        std::string said = read("p.ctl");
        EXPECT_EQ(s.point_name, c.included ? "included" : "");
        EXPECT_EQ(has(said, "including control file " + path("x.ctl") + "\n"), c.included) << said;
        if (c.message) {
            EXPECT_TRUE(has(said, c.message + path("p.ctl") + " line 1\n")) << said;
        } else if (!c.included) {
            EXPECT_EQ(said, "reading control file " + path("p.ctl") + "\n");
        }
    }
}

TEST_F(OrvelReader, IncludeNamesResolveAgainstTheIncludingFile) {
    dir.write("sub/inner.ctl", "#include ../leaf.ctl\n");
    dir.write("leaf.ctl", "POINTNAME=leaf\n");
    dir.write("abs.ctl", "PASSWORD=abs\n");
    dir.write("p.ctl", "#include sub/inner.ctl\n#include " + path("abs.ctl") + "\n");
    std::string said = read("p.ctl");
    EXPECT_TRUE(has(said, "including control file " + path("sub/inner.ctl") + "\n")) << said;
    EXPECT_TRUE(has(said, "including control file " + path("leaf.ctl") + "\n")) << said;
    // the section of the including file stays selected inside the included ones
    EXPECT_EQ(s.point_name, "leaf");
    EXPECT_EQ(s.password, "ABS");
}

TEST_F(OrvelReader, RecursionIsReportedWithItsChainAndEnds) {
    dir.write("a.ctl", "POINTNAME=a\n#include b.ctl\nPASSWORD=back\n");
    dir.write("b.ctl", "\n#include c.ctl\n");
    dir.write("c.ctl", "#include a.ctl\n#include C.CTL\n");
    std::string said = read("a.ctl");
    // lines of included files are not shown, only where they stand
    EXPECT_EQ(said, "reading control file " + path("a.ctl") + "\n" + "including control file " +
                        path("b.ctl") + "\n" + "including control file " + path("c.ctl") + "\n" +
                        "recursive in " + path("c.ctl") + " line 1\n" + "from file " +
                        path("b.ctl") + " line 2\n" + "from file " + path("a.ctl") + " line 2\n" +
                        "recursive in " + path("c.ctl") + " line 2\n" + "from file " +
                        path("b.ctl") + " line 2\n" + "from file " + path("a.ctl") + " line 2\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(s.password, "BACK");  // reading went on behind the include
}

TEST_F(OrvelReader, RecursionThroughAnotherSpellingEndsToo) {
    // A.CTL and B.CTL name a.ctl and b.ctl on a case-blind lookup, but are new names in
    // the chain: the loop ends one round later
    dir.write("a.ctl", "#include B.CTL\n");
    dir.write("b.ctl", "#include A.CTL\n");
    std::string said = read("a.ctl");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(said, "reading control file " + path("a.ctl") + "\n" + "including control file " +
                        path("B.CTL") + "\n" + "including control file " + path("A.CTL") + "\n" +
                        "recursive in " + path("A.CTL") + " line 1\n" + "from file " +
                        path("B.CTL") + " line 1\n" + "from file " + path("a.ctl") + " line 1\n");
    // a spelling with dot parts is the same full path
    dir.write("c.ctl", "#include ./sub/../c.ctl\n");
    EXPECT_TRUE(has(read("c.ctl"), "recursive `#include ./sub/../c.ctl' in " + path("c.ctl")));
}

TEST_F(OrvelReader, PragmaValuesSwitchExpansion) {
    support::set_env("ORVEL_TEST_PW", "secret");
    struct Case {
        const char* value;
        bool on;
    } cases[] = {{"off", false}, {"no", false},   {"0", false}, {"false", false},
                 {"OFF", false}, {"Nope", false}, {"on", true}, {"yes", true},
                 {"1", true},    {"true", true},  {"ON", true}, {"x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // the program control file expands by default; a pragma can switch it off
        dir.write("p.ctl", std::string("[point.ctl]\n#pragma EnvVars=") + c.value +
                               "\nPASSWORD=${orvel_test_pw}\n");
        read("p.ctl", nullptr);
        EXPECT_EQ(s.password, c.on ? "SECRET" : "${ORVEL_TEST_PW}");
        // the point control file does not, until a pragma switches it on
        dir.write("q.ctl",
                  std::string("#pragma  envvars = ") + c.value + "\nPASSWORD=${orvel_test_pw}\n");
        read("q.ctl");
        EXPECT_EQ(s.password, c.on ? "SECRET" : "${ORVEL_TEST_PW}");
    }
}

TEST_F(OrvelReader, PragmaErrors) {
    dir.write("p.ctl", "#pragma EnvVars\n#pragma =on\n#pragma Other=1\n");
    std::string said = read("p.ctl");
    std::string at = "' in " + path("p.ctl") + " line ";
    EXPECT_TRUE(has(said, "invalid syntax `#pragma EnvVars" + at + "1\n")) << said;
    EXPECT_TRUE(has(said, "invalid syntax `#pragma =on" + at + "2\n")) << said;
    EXPECT_TRUE(has(said, "unknown #pragma directive `#pragma Other=1" + at + "3\n")) << said;
}

TEST_F(OrvelReader, IncludedFileExpandsAndTheIncludingFileGetsItsSettingBack) {
    support::set_env("ORVEL_TEST_NAME", "Eve");
    dir.write("inc.ctl", "POINTNAME=${ORVEL_TEST_NAME}\n");
    dir.write("p.ctl", "#include inc.ctl\nPASSWORD=${ORVEL_TEST_NAME}\n");
    read("p.ctl");
    EXPECT_EQ(s.point_name, "Eve");
    EXPECT_EQ(s.password, "${ORVEL_TEST_NAME}");
}

TEST_F(OrvelReader, References) {
    support::set_env("ORVEL_TEST_BIG", std::string(5000, 'v').c_str());
    const char* path_value = getenv("PATH");
    ASSERT_NE(path_value, nullptr);
    struct Case {
        const char* value;
        std::string name;
        const char* message;
    } cases[] = {
        {"${path}", path_value, nullptr},
        {"abc${NOSUCH_ORVEL}def", "abcdef", "environment variable `NOSUCH_ORVEL' not found in "},
        {"abc${X", "abc${X", "missing '}' at `${X' in "},
        // the name runs to the next "}", whatever stands between
        {"a${X${NOSUCH_ORVEL}b", "ab", "environment variable `X${NOSUCH_ORVEL' not found in "},
        // cut with the line; a name may be cut, with a warning
        {"${ORVEL_TEST_BIG}", std::string(2047 - 10, 'v'),
         "WARNING! POINTNAME cut to its first characters in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        dir.write("p.ctl", std::string("[point.ctl]\nPOINTNAME=") + c.value + "\n");
        std::string said = read("p.ctl", nullptr);
        EXPECT_EQ(s.point_name, c.name);
        if (c.message) {
            EXPECT_TRUE(has(said, c.message + path("p.ctl") + " line 2\n")) << said;
        } else {
            EXPECT_EQ(said, "reading control file " + path("p.ctl") + "\n");
        }
    }
}

TEST_F(OrvelReader, OddLineEndsNulBytesAndOverlongLines) {
    std::string content = "POINTNAME=x\rPASSWORD=y";
    content += '\0';
    content += "POINTAKA=2:1/2.3\n\n" + std::string("POINTNAME=") + std::string(2100, 'n') +
               "\r\nPOINTNAME\r\n";
    dir.write("p.ctl", content);
    std::string said = read("p.ctl");
    EXPECT_EQ(s.password, "Y");
    EXPECT_EQ(s.new_point.format(), "2:1/2.3");
    // the line is cut after 2047 characters; the rest is passed over, never a line of its own
    EXPECT_EQ(s.point_name, std::string(2037, 'n'));
    EXPECT_EQ(said, "reading control file " + path("p.ctl") + "\n" +
                        "WARNING! POINTNAME cut to its first characters in " + path("p.ctl") +
                        " line 5\n" + "invalid [point.ctl] entry in " + path("p.ctl") +
                        " line 6: POINTNAME\n");
}

// A line longer than the reader takes never becomes a key, a section or a directive: what
// stands behind the cut is passed over. A name is cut; an address, a password, a default
// point, a section line and a directive are refused.
TEST_F(OrvelReader, OverlongLinesNeverBecomeKeys) {
    // what stands behind the 2048th character of a line: split off, it was a line of its own
    auto line = [](const std::string& head, const std::string& behind) {
        return head + std::string(2048 - head.size(), 'p') + behind;
    };
    struct Case {
        std::string line;
        const char* said;  // besides the reading line
    } cases[] = {
        {line("POINTNAME=Eve", "POINTAKA=2:2448/1000.3"),
         "WARNING! POINTNAME cut to its first characters in "},
        {line("PASSWORD=", "POINTAKA=3:3/3.3"), "invalid [point.ctl] entry in "},
        {line("POINTAKA=2:240/5.9", "[General]"), "invalid [point.ctl] entry in "},
        {line("POINTNUMBER=9", "#include x.ctl"), "invalid [point.ctl] entry in "},
        {line("#include ", "x.ctl"), "line too long in "},
        {line("[General", "]"), "line too long in "},
        {line("", "POINTAKA=3:3/3.3"), "invalid [point.ctl] entry in "},
    };
    dir.write("x.ctl", "POINTAKA=4:4/4.4\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 20));
        s = Settings{};
        s.default_point.parse("2:240/5");
        dir.write("p.ctl", "POINTAKA=2:240/5.1\n" + c.line + "\nPASSWORD=last\n");
        std::string said = read("p.ctl");
        EXPECT_EQ(s.new_point.format(), "2:240/5.1");
        EXPECT_EQ(s.default_point.format(), "2:240/5.0");
        EXPECT_EQ(s.password, "LAST");
        EXPECT_TRUE(has(said, c.said + path("p.ctl") + " line 2")) << said;
        // one message for the line, whatever it held: nothing behind the cut is read
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    }
}

// The lines of an included file are not shown: not the ones the reader refuses, not the
// entries a handler calls unknown or invalid. /etc/shadow's lines would else reach the log.
TEST_F(OrvelReader, LinesOfAnIncludedFileAreNeverShown) {
    dir.write("secret",
              "root:$6$saltsalt$hashhash:19000:0:99999:7:::\n"
              "DefaultPoint=secret-value\n#define SECRET\n${NOSUCH_SECRET}\n"
              "[point.ctl] trailing\n");
    dir.write("p.ctl", "POINTNAME=Eve\n#include secret\n[General]\n#include secret\n");
    std::string said = read("p.ctl");
    EXPECT_TRUE(has(said, "including control file " + path("secret") + "\n")) << said;
    for (const char* part : {"root", "hash", "trailing", "SECRET", "secret-value"})
        EXPECT_FALSE(has(said, part)) << part << " shown:\n" << said;
    EXPECT_TRUE(has(said, "invalid [point.ctl] entry in " + path("secret") + " line 1\n")) << said;
    EXPECT_TRUE(has(said, "invalid [General] entry in " + path("secret") + " line 2\n")) << said;
    EXPECT_TRUE(has(said, "unknown tag in " + path("secret") + " line 5\n")) << said;
}

// An include named in an included file that cannot be opened is reported by the file and
// line that name it: the name is text of that line and is never shown, not by the reader
// and not by the file layer's report (nor by its debug lines). The read goes on in both
// files, and nothing is left over for the next report.
TEST_F(OrvelReader, IncludeThatAnIncludedFileCannotOpenIsNotNamed) {
    fs::create_directory(dir / "folder-secret");
    struct Case {
        std::string name;  // what the included file's #include names
        int debug_level;
    };
    std::vector<Case> cases{
        {"missing-secret.ctl", 0},       {"missing-secret.ctl", 1}, {"\"missing-secret.ctl\"", 0},
        {path("missing-secret.ctl"), 1}, {"folder-secret", 0},
    };
#ifndef _WIN32
    ASSERT_EQ(::mkfifo((dir / "fifo-secret").c_str(), 0600), 0);
    cases.push_back({"fifo-secret", 0});
    cases.push_back({"fifo-secret", 1});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " at debug level " + std::to_string(c.debug_level));
        s = Settings{};
        dir.write("inc.ctl", "POINTNAME=inc\n\n#include " + c.name + "\nPASSWORD=after\n");
        dir.write("p.ctl", "#include inc.ctl\nPOINTAKA=2:240/5.3\n");
        tq_lib().debug_level = c.debug_level;
        const std::string said = read("p.ctl");
        tq_lib().debug_level = 0;
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(has(said, "secret")) << said;
        EXPECT_EQ(said, "reading control file " + path("p.ctl") + "\nincluding control file " +
                            path("inc.ctl") + "\ncan't open the file included in " +
                            path("inc.ctl") + " line 3\n");
        EXPECT_EQ(tq_lib().detail, "");
        EXPECT_EQ(s.point_name, "inc");
        EXPECT_EQ(s.password, "AFTER");
        EXPECT_EQ(s.new_point.format(), "2:240/5.3");
    }
}

// What one read takes in is limited: a control file that does not end within 1 MiB (with
// what it includes) is refused, and a device is no file to include: /dev/zero never hangs.
TEST_F(OrvelReader, ReadsEndWithinTheLimitAndTakeOrdinaryFilesOnly) {
    std::string big = "POINTNAME=big\n" + std::string(kControlReadMax, ';') + "\n";
    dir.write("big.ctl", big);
    std::string said = read("big.ctl");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.point_name, "");
    EXPECT_TRUE(
        has(said, "ERROR! control file " + path("big.ctl") + " is larger than 1048576 bytes\n"))
        << said;

    // half and half: the second include no longer fits
    const std::string half = "; " + std::string(kControlReadMax / 2, 'h') + "\n";
    dir.write("half.ctl", half);
    dir.write("p.ctl", "#include half.ctl\n#include half.ctl\nPOINTNAME=after\n");
    said = read("p.ctl");
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(
        has(said, "file too large for `#include half.ctl' in " + path("p.ctl") + " line 2\n"))
        << said;
    EXPECT_EQ(s.point_name, "after");

    struct Device {
        std::string name, shown;  // given, and as the report names the control file
    };
#ifdef _WIN32
    // Windows has no FIFOs; its devices are the reserved names, in the device namespace
    const Device devices[] = {{"NUL", "\\\\.\\NUL"}, {path("nul"), "\\\\.\\nul"}};
#else
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const Device devices[] = {{"/dev/zero", "/dev/zero"},
                              {(dir / "fifo").string(), (dir / "fifo").string()}};
#endif
    for (const auto& [name, shown] : devices) {
        SCOPED_TRACE(name);
        dir.write("p.ctl", "#include " + name + "\nPOINTNAME=after\n");
        s = Settings{};
        said = read("p.ctl");
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(has(said, "can't open `#include " + name + "' in ")) << said;
        EXPECT_EQ(s.point_name, "after");
        // the point control file itself as well
        tqFile* f = tqFile::create(name, 512);
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_control_file(f, point_tags(s), general_handler(s), "[point.ctl]"), 0);
        said = testing::internal::GetCapturedStderr();
        tqFile::destroy(f);
        EXPECT_TRUE(has(said, "ERROR! can't open control file " + shown + "\n")) << said;
    }
}

// A control file typed in UTF-8 is taken as code page 437; a character that code page
// cannot hold makes its line refused, naming the key.
TEST_F(OrvelReader, UtfEightLinesBecomeCodePage437) {
    platform::set_utf8_locale_for_testing(true);
    dir.write("p.ctl",
              "POINTNAME=J\xc3\xb6rg M\xc3\xbcller\nPASSWORD=\xe2\x82\xac"
              "uro\n"
              "POINTAKA=2:240/5.1\n");
    std::string said = read("p.ctl");
    platform::set_utf8_locale_for_testing(false);
    EXPECT_EQ(s.point_name, "J\x94rg M\x81ller");
    EXPECT_EQ(s.password, "");
    EXPECT_TRUE(
        has(said, "invalid line in " + path("p.ctl") +
                      " line 2: PASSWORD holds a character that code page 437 cannot hold\n"))
        << said;
    EXPECT_EQ(s.new_point.format(), "2:240/5.1");
}

TEST(OrvelValueOn, FirstCharacterOrOff) {
    for (const char* off : {"n", "No", "0", "f", "FALSE", "off", "oFf", "xff"})
        EXPECT_FALSE(value_on(off)) << off;
    for (const char* on : {"y", "on", "1", "true", "of", "o", "2", "ofx"})
        EXPECT_TRUE(value_on(on)) << on;
}

}  // namespace
}  // namespace orvel
