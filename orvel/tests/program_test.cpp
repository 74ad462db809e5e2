// ORVEL run as a whole: a temporary directory holds the program (a link to the built
// one, so that its control file can lie beside it), FMAIL.NOD and the control files.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using support::Bytes;

struct Rec {
    std::uint16_t zone, net, node, point;
    std::string name = "Node";
    std::string password = "OLDPW";
};

// A node file record; the bytes ORVEL never sets carry a pattern of their own per record.
std::string record(const Rec& r, std::size_t size = 192) {
    Bytes b;
    b.raw("ON").u16(0x7777).addr(r.zone, r.net, r.node, r.point);
    for (int i = 12; i < 32; ++i) b.u8(static_cast<std::uint8_t>(i * 3 + r.point));
    b.padded(r.name, 36).padded(r.password, 18).padded(r.password.substr(0, 8), 9);
    for (std::size_t i = b.size(); i < size; ++i) b.u8(static_cast<std::uint8_t>(i + r.point * 7));
    return b;
}

std::string header(std::uint16_t count, std::uint16_t record_size = 192,
                   std::uint16_t header_size = 50, std::uint16_t data_type = 0x0202) {
    Bytes b;
    b.padded("FMail Node File rev. 1.1\x1a", 32).u16(0x0110).u16(data_type).u16(header_size);
    b.u32(1000).u32(2000).u16(count).u16(record_size);
    for (int i = 50; i < header_size; ++i) b.u8(static_cast<std::uint8_t>(0xA0 + i));
    return b;
}

std::string node_file(const std::vector<Rec>& recs, std::uint16_t record_size = 192,
                      std::uint16_t header_size = 50) {
    std::string f = header(static_cast<std::uint16_t>(recs.size()), record_size, header_size);
    for (const Rec& r : recs) f += record(r, record_size);
    return f;
}

// The default record with the fields of a new point put in.
std::string new_record(const Rec& def, const Rec& np, std::size_t size = 192) {
    std::string r = record(def, size);
    std::string fields = Bytes()
                             .padded(np.name.substr(0, 35), 36)
                             .padded(np.password, 18)
                             .padded(np.password.substr(0, 8), 9);
    r.replace(32, fields.size(), fields);
    r.replace(4, 8, Bytes().addr(np.zone, np.net, np.node, np.point));
    r.replace(0, 2, "ON");
    return r;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class OrvelRun : public testing::Test {
  protected:
    void SetUp() override { link_program("orvel"); }

    void link_program(const std::string& name) {
        fs::create_symlink(support::program("orvel"), dir / name);
    }

    support::RunResult run(const std::vector<std::string>& args, const std::string& exe = "orvel") {
        support::RunOptions o;
        o.cwd = dir.path();
        return support::run(dir / exe, args, o);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // the usual set-up: FMail in the current directory, default point 2:240/5
    void standard(const std::vector<Rec>& recs, const std::string& point_ctl) {
        dir.write("orvel.ctl", "[General]\r\nDefaultPoint=2:240/5\r\n");
        dir.write("FMAIL.NOD", node_file(recs));
        dir.write("point.ctl", point_ctl);
    }

    // Checks the change time against the run and returns the file with it set to 2000,
    // so that the rest can be compared byte for byte.
    std::string node_without_time(const std::string& name, std::time_t before) {
        std::string f = dir.read(name);
        EXPECT_GE(f.size(), 50u);
        if (f.size() < 50) return f;
        auto t = static_cast<std::time_t>(static_cast<std::int32_t>(support::get_u32(f, 42)));
        EXPECT_GE(t, before);
        EXPECT_LE(t, std::time(nullptr));
        f.replace(42, 4, Bytes().u32(2000));
        return f;
    }

    support::TempDir dir;
};

const Rec kDefault{2, 240, 5, 0, "The Node", "NODEPW"};
const std::vector<Rec> kRecords = {
    kDefault, {2, 240, 5, 2, "Two"}, {2, 240, 5, 7, "Seven"}, {3, 1, 1, 0, "Other zone"}};

std::string point_ctl(const std::string& aka, const std::string& name = "Eve",
                      const std::string& password = "secret") {
    return "POINTNAME=" + name + "\r\nPOINTAKA=" + aka + "\r\nPASSWORD=" + password + "\r\n";
}

// ---- insertion ---------------------------------------------------------------------------

TEST_F(OrvelRun, InsertsInAddressOrder) {
    struct Case {
        const char* aka;
        Rec np;
        std::size_t index;
    } cases[] = {
        {"1:1/1.1", {1, 1, 1, 1}, 0},  // front
        {"2:240/5.1", {2, 240, 5, 1}, 1},
        {"2:240/5.3", {2, 240, 5, 3}, 2},  // between 5.2 and 5.7
        {"2:240/6.1", {2, 240, 6, 1}, 3},
        {"4:1/1.1", {4, 1, 1, 1}, 4},  // end
        {"2:240/5.65535", {2, 240, 5, 65535}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aka);
        standard(kRecords, point_ctl(c.aka, "Eve", "secret"));
        std::time_t before = std::time(nullptr);
        support::RunResult r = run({"point.ctl"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, std::string("2:240/5.0 successfully inserted as: Eve, ") + c.aka + "\n");
        Rec np = c.np;
        np.name = "Eve";
        np.password = "SECRET";
        std::string expected = header(5);
        for (std::size_t i = 0; i <= kRecords.size(); ++i) {
            if (i == c.index) expected += new_record(kDefault, np);
            if (i < kRecords.size()) expected += record(kRecords[i]);
        }
        EXPECT_EQ(node_without_time("FMAIL.NOD", before), expected);
    }
}

TEST_F(OrvelRun, DuplicateAnywhereStopsWith12AndChangesNothing) {
    // not in order: a duplicate may stand behind the place the new record would take
    const std::vector<Rec> recs = {{2, 240, 4, 1, "Front"},
                                   kDefault,
                                   {2, 240, 9, 1, "Nine"},
                                   {2, 240, 5, 3, "Behind"},
                                   {3, 1, 1, 9, "End"}};
    struct Case {
        const char* aka;
        const char* existing;
    } cases[] = {
        {"2:240/4.1", "Front"}, {"2:240/9.1", "Nine"}, {"2:240/5.3", "Behind"}, {"3:1/1.9", "End"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aka);
        standard(recs, point_ctl(c.aka));
        support::RunResult r = run({"point.ctl"});
        EXPECT_EQ(r.exit_code, 12);
        EXPECT_TRUE(has(r.err, std::string("ERROR! new point already exists: ") + c.aka + " (" +
                                   c.existing +
                                   ")\n"
                                   "       new point to be added is: " +
                                   c.aka + " (Eve)\n"))
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(recs));
    }
}

TEST_F(OrvelRun, NameAndPasswordLengths) {
    const std::string n35(35, 'n'), n36 = std::string(35, 'n') + "X";
    struct Case {
        std::string name, password;
        int code;
        bool warning;
    } cases[] = {
        {n35, "12345678", 0, false},
        {n36, "pw", 0, true},
        {"Eve", "123456789", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.password);
        standard(kRecords, point_ctl("2:240/5.3", c.name, c.password));
        dir.write("orvel.ctl", "[General]\r\nDefaultPoint=2:240/5\r\n");
        std::time_t before = std::time(nullptr);
        support::RunResult r = run({"-lrun.log", "point.ctl"});
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_EQ(has(r.err, "WARNING! PointName truncated from `" + n36 + "' to `" + n35 + "'\n"),
                  c.warning)
            << r.err;
        if (c.code == 0) {
            std::string f = node_without_time("FMAIL.NOD", before);
            std::string upper = c.password;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
            Rec np{2, 240, 5, 3, c.name, upper};
            EXPECT_EQ(f.substr(50 + 2 * 192, 192), new_record(kDefault, np));
        } else {
            EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
            // the password is never shown in the clear, neither on the console nor in the log
            EXPECT_TRUE(has(r.err, "ERROR! password length >8: 9 (*********)\n")) << r.err;
            EXPECT_FALSE(has(r.err, c.password));
            EXPECT_FALSE(has(dir.read("run.log"), c.password));
            EXPECT_TRUE(has(dir.read("run.log"), "(*********)\r\n"));
        }
        fs::remove(dir / "run.log");
    }
}

TEST_F(OrvelRun, PointControlFileChecks) {
    struct Case {
        const char* what;
        std::string ctl;
        int code;
        const char* message;
    } cases[] = {
        {"no name", "POINTAKA=2:240/5.3\r\nPASSWORD=x\r\n", 6, "ERROR! no point name\n"},
        {"no zone", point_ctl("240/5.3"), 7, "ERROR! invalid point AKA: 0:0/0.0\n"},
        {"point 0", point_ctl("2:240/6"), 7, "ERROR! invalid point AKA: 2:240/6.0\n"},
        {"number before default", "POINTNUMBER=3\r\nPOINTNAME=x\r\nPASSWORD=x\r\n", 0, nullptr},
        {"no password", "POINTNAME=x\r\nPOINTNUMBER=3\r\n", 8, "ERROR! no password\n"},
        {"empty password", "POINTNAME=x\r\nPOINTNUMBER=3\r\nPASSWORD=\r\n", 8,
         "ERROR! no password\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standard(kRecords, c.ctl);
        support::RunResult r = run({"point.ctl"});
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        if (c.message) {
            EXPECT_TRUE(has(r.err, c.message)) << r.err;
            EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
        }
    }
}

TEST_F(OrvelRun, MissingFilesAndTheDefaultPoint) {
    standard(kRecords, point_ctl("2:240/5.3"));
    support::RunResult r = run({"nothere.ctl"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(has(r.err, "ERROR! point.ctl not found: " + path("nothere.ctl") + "\n")) << r.err;

    fs::remove(dir / "FMAIL.NOD");
    r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_TRUE(has(r.err, "ERROR! fmail.nod not found: " + path("fmail.nod") + "\n")) << r.err;

    // a default point that only the point control file gives is not enough
    standard(kRecords,
             "[General]\r\nDefaultPoint=2:240/5\r\n[point.ctl]\r\n" + point_ctl("2:240/5.3"));
    fs::remove(dir / "orvel.ctl");
    r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(has(r.err, "no control file " + path("orvel.ctl") + "\n")) << r.err;
    EXPECT_TRUE(has(r.err, "ERROR! not a valid DefaultPoint: 0:0/0.0\n")) << r.err;
    EXPECT_FALSE(has(r.err, "reading control file " + path("point.ctl"))) << r.err;

    // ... but with one from the program control file, it replaces that one
    dir.write("orvel.ctl", "[General]\r\nDefaultPoint=3:1/1\r\n");
    r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2:240/5.0 successfully inserted as: Eve, 2:240/5.3\n");

    dir.write("FMAIL.NOD", node_file(kRecords));
    dir.write("point.ctl", point_ctl("2:240/5.3"));
    dir.write("orvel.ctl", "[General]\r\nDefaultPoint=2:240/9\r\n");
    r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 11);
    EXPECT_TRUE(
        has(r.err, "ERROR! DefaultPoint 2:240/9.0 not found in " + path("fmail.nod") + "\n"))
        << r.err;
}

TEST_F(OrvelRun, DefaultPointFromTheCommandLine) {
    standard(kRecords,
             "[General]\r\nDefaultPoint=3:1/1\r\n[point.ctl]\r\n" + point_ctl("2:240/5.3"));
    dir.write("orvel.ctl", "[General]\r\nDefaultPoint=3:1/1\r\n");
    support::RunResult r = run({"-d2:240/5.7", "point.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2:240/5.7 successfully inserted as: Eve, 2:240/5.3\n");
    std::string f = dir.read("FMAIL.NOD");
    Rec np{2, 240, 5, 3, "Eve", "SECRET"};
    EXPECT_EQ(f.substr(50 + 2 * 192, 192), new_record(kRecords[2], np));

    r = run({"-d", "point.ctl"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(has(r.err, "ERROR! not a valid DefaultPoint: 0:0/0.0\n")) << r.err;
}

TEST_F(OrvelRun, EmptyNodeFileGetsAFreshHeader) {
    standard({}, point_ctl("2:240/5.3"));
    dir.write("FMAIL.NOD", "");
    std::time_t before = std::time(nullptr);
    support::RunResult r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 11) << r.err;
    std::string f = dir.read("FMAIL.NOD");
    ASSERT_EQ(f.size(), 50u);
    EXPECT_EQ(f.substr(0, 32), Bytes().padded("FMail Node File rev. 1.1\x1a", 32).str());
    EXPECT_EQ(support::get_u16(f, 32), 0x0110);
    EXPECT_EQ(support::get_u16(f, 34), 0x0202);
    EXPECT_EQ(support::get_u16(f, 36), 50);
    EXPECT_EQ(support::get_u32(f, 38), support::get_u32(f, 42));
    EXPECT_GE(static_cast<std::time_t>(support::get_u32(f, 38)), before);
    EXPECT_EQ(support::get_u16(f, 46), 0);
    EXPECT_EQ(support::get_u16(f, 48), 192);
}

TEST_F(OrvelRun, RefusedHeadersLeaveTheFileAlone) {
    std::string good = node_file(kRecords);
    auto with = [&](std::size_t at, const std::string& bytes) {
        std::string f = good;
        f.replace(at, bytes.size(), bytes);
        return f;
    };
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"not FMail", with(0, "Fmail")},
        {"data type", with(34, Bytes().u16(0x0201))},
        {"record size 190", with(48, Bytes().u16(190))},
        {"header size 49", with(36, Bytes().u16(49))},
        {"shorter than a header", good.substr(0, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standard(kRecords, point_ctl("2:240/5.3"));
        dir.write("FMAIL.NOD", c.file);
        support::RunResult r = run({"point.ctl"});
        EXPECT_EQ(r.exit_code, 109);
        EXPECT_TRUE(has(r.err, "ERROR! can't use " + path("fmail.nod") + "\n")) << r.err;
        EXPECT_EQ(dir.read("FMAIL.NOD"), c.file);
    }
}

TEST_F(OrvelRun, CountsThatTheFileDoesNotHoldAreReadFailures) {
    std::string good = node_file(kRecords);
    struct Case {
        const char* default_point;
        const char* aka;
        int code;
    } cases[] = {
        {"2:240/9", "2:240/5.3", 110},  // the search runs past the end
        {"2:240/5", "2:240/5.3", 112},  // the default is found; the duplicate scan fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        standard(kRecords, point_ctl(c.aka));
        dir.write("orvel.ctl",
                  std::string("[General]\r\nDefaultPoint=") + c.default_point + "\r\n");
        std::string f = good;
        f.replace(46, 2, Bytes().u16(9));
        dir.write("FMAIL.NOD", f);
        support::RunResult r = run({"point.ctl"});
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_TRUE(has(r.err, "ERROR! can't read " + path("fmail.nod") + "\n")) << r.err;
        EXPECT_EQ(dir.read("FMAIL.NOD"), f);
    }
}

TEST_F(OrvelRun, LargerRecordsAndHeaderAreKeptAndLeftoversDropped) {
    dir.write("orvel.ctl", "[General]\r\nDefaultPoint=2:240/5\r\n");
    dir.write("point.ctl", point_ctl("2:240/5.3"));
    std::string f = header(3, 200, 60);
    for (int i = 0; i < 3; ++i) f += record(kRecords[i], 200);
    dir.write("FMAIL.NOD", f + "leftover bytes");
    std::time_t before = std::time(nullptr);
    support::RunResult r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string expected =
        header(4, 200, 60) + record(kRecords[0], 200) + record(kRecords[1], 200) +
        new_record(kDefault, {2, 240, 5, 3, "Eve", "SECRET"}, 200) + record(kRecords[2], 200);
    EXPECT_EQ(node_without_time("FMAIL.NOD", before), expected);
}

TEST_F(OrvelRun, FMailDirFromThePointControlFile) {
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    dir.write("orvel.ctl", "[General]\r\nDefaultPoint=2:240/5\r\nFMailDir=a\r\n");
    dir.write("a/FMAIL.NOD", node_file({kDefault}));
    dir.write("b/fmail.nod", node_file({kDefault, {2, 240, 5, 1}}));
    dir.write("point.ctl", point_ctl("2:240/5.3") + "[General]\r\nFMailDir=" + path("b") + "\r\n");
    support::RunResult r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dir.read("a/FMAIL.NOD"), node_file({kDefault}));
    EXPECT_EQ(support::get_u16(dir.read("b/fmail.nod"), 46), 3);
    EXPECT_FALSE(dir.exists("b/FMAIL.NOD"));  // the file keeps the spelling it has

    // a directory without a node file gets a new one; the messages name the old directory
    fs::create_directories(dir / "c");
    dir.write("point.ctl", point_ctl("2:240/5.3") + "[General]\r\nFMailDir=c\r\n");
    r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 11);
    EXPECT_TRUE(has(r.err, "not found in " + path("a/fmail.nod") + "\n")) << r.err;
    EXPECT_EQ(fs::file_size(dir / "c/FMAIL.NOD"), 50u);
}

TEST_F(OrvelRun, ABusyNodeFileIsNotTouched) {
    standard(kRecords, point_ctl("2:240/5.3"));
    FILE* held = std::fopen(path("FMAIL.NOD").c_str(), "r");
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(flock(fileno(held), LOCK_SH), 0);
    support::RunResult r = run({"point.ctl"});
    std::fclose(held);
    EXPECT_EQ(r.exit_code, 109);
    EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
}

TEST_F(OrvelRun, AFailedInsertLeavesTheFileAsItWas) {
    standard(kRecords, point_ctl("2:240/5.3"));
    fs::create_directory(dir / "orvel.$$$");  // the new file cannot be written
    support::RunResult r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 213);
    EXPECT_TRUE(has(r.err, "ERROR! can't insert " + path("fmail.nod") + "\n")) << r.err;
    EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
}

TEST_F(OrvelRun, ReplacingKeepsPermissionsAndLinks) {
    standard(kRecords, point_ctl("2:240/5.3"));
    fs::create_directories(dir / "real");
    fs::rename(dir / "FMAIL.NOD", dir / "real/FMAIL.NOD");
    fs::permissions(dir / "real/FMAIL.NOD", fs::perms(0640));
    fs::create_symlink(dir / "real/FMAIL.NOD", dir / "FMAIL.NOD");
    support::RunResult r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "FMAIL.NOD"));
    EXPECT_EQ(support::get_u16(dir.read("real/FMAIL.NOD"), 46), 5);
    EXPECT_EQ(fs::status(dir / "real/FMAIL.NOD").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_FALSE(dir.exists("real/orvel.$$$"));
}

// ---- options, log, usage ---------------------------------------------------------------------

TEST_F(OrvelRun, UsageScreens) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, nullptr},
        {{"-x", "x.ctl"}, "Error: unknown or misused switch: -x\n\n"},
        {{"-ql", "x.ctl"}, "Error: unknown or misused switch: -ql\n\n"},
        {{"-h"}, nullptr},
        {{"-?", "x.ctl"}, nullptr},
        {{"-H", "x.ctl"}, nullptr},
        {{"x.ctl", "y", "z"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
        support::RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        // standard output is no terminal: the banner comes first, and no key is waited for
        EXPECT_EQ(r.out.rfind("\nOrvel v0.10 i386 - ", 0), 0u) << r.out;
        EXPECT_TRUE(has(r.out, "\n\nUsage: " + path("orvel") +
                                   " [options] point.ctl\n\n"
                                   "\t-lLogFile   for example -ld:\\log\\orvel.log\n"))
            << r.out;
        EXPECT_TRUE(has(r.out,
                        "die FAT zerschie\xe1"
                        "en sollte.. bei ihm l\x84"
                        "uft's aber "
                        "problemlos.\n"))
            << r.out;
        EXPECT_EQ(has(r.err, "Error: unknown"), c.error != nullptr) << r.err;
        if (c.error) {
            EXPECT_TRUE(has(r.err, c.error)) << r.err;
        }
        EXPECT_FALSE(has(r.err, "No action taken"));
        EXPECT_FALSE(has(r.err, "active:"));
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_FALSE(has(r.err, "\n\n\n")) << "no closing newline after a usage screen";
    }
}

TEST_F(OrvelRun, SecondArgumentIsIgnoredAndOptionsStopAtTheFirstName) {
    standard(kRecords, point_ctl("2:240/5.3"));
    support::RunResult r = run({"-v", "point.ctl", "-q"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2:240/5.0 successfully inserted as: Eve, 2:240/5.3\n");
    EXPECT_TRUE(has(r.err, "\nactive: 00:00:")) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 2), "\n\n");  // the closing newline
}

TEST_F(OrvelRun, QuietKeepsTheSuccessLineForTheLog) {
    standard(kRecords, point_ctl("2:240/5.3"));
    support::RunResult r = run({"-q", "-lq.log", "point.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::string log = dir.read("q.log");
    EXPECT_TRUE(has(log, "2:240/5.0 successfully inserted as: Eve, 2:240/5.3\r\n")) << log;
    // errors still reach standard error
    dir.write("point.ctl", point_ctl("2:240/5.3"));
    r = run({"-q", "point.ctl"});
    EXPECT_EQ(r.exit_code, 12);
    EXPECT_TRUE(has(r.err, "ERROR! new point already exists")) << r.err;
}

TEST_F(OrvelRun, LastLogFileWins) {
    standard(kRecords, point_ctl("2:240/5.3"));
    dir.write("A.log", "kept\r\n");
    support::RunResult r = run({"-lA.log", "-lB.log", "point.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> a = support::lines_of(dir.read("A.log"));
    ASSERT_EQ(a.size(), 4u) << dir.read("A.log");
    EXPECT_EQ(a[0], "kept\r");
    EXPECT_EQ(a[1], "\r");
    EXPECT_EQ(a[2].rfind("Orvel v0.10 - ", 0), 0u);
    EXPECT_EQ(a[2].size(), std::string("Orvel v0.10 - Fri Oct 15 12:00:00 1999\r").size());
    EXPECT_EQ(a[3], "last specified logfile wins: B.log\r");
    std::string b = dir.read("B.log");
    EXPECT_EQ(b.rfind("\r\nOrvel v0.10 - ", 0), 0u) << b;
    EXPECT_TRUE(has(b, "\r\nreading control file " + path("orvel.ctl") + "\r\n")) << b;
    EXPECT_TRUE(has(b, "\r\n2:240/5.0 successfully inserted as: Eve, 2:240/5.3\r\n")) << b;
    EXPECT_TRUE(has(b, "\r\nactive: ")) << b;
    // the console has the banner, the log never
    EXPECT_FALSE(has(b, "i386"));
    EXPECT_TRUE(has(r.out, "last specified logfile wins: B.log\n"));

    r = run({"-l", "point.ctl"});
    EXPECT_TRUE(has(r.err, "-l switch but no logfile supplied\n")) << r.err;
    EXPECT_EQ(r.exit_code, 12);  // the run went on
}

TEST_F(OrvelRun, DebugLevelsAndTheirDetailLines) {
    standard(kRecords, point_ctl("2:240/5.3"));
    support::RunResult r = run({"-+", "-++", "-q+", "-lno/such/dir/x.log", "-+", "point.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string module = "char *(*(*foo())[])();  // $Revision: 1.1 $  Debug level: ";
    EXPECT_TRUE(has(r.err, module + "1\n" + module + "2\n" + module + "3\n")) << r.err;
    EXPECT_FALSE(has(r.err, module + "4")) << r.err;
    EXPECT_TRUE(has(r.err, "Orvel: error: file \"" + path("no/such/dir/x.log") +
                               "\" Open-F can't open\n"
                               "  handle -1, pos 0x000000\n"
                               "  oflag 0x4109, shflag 0x0020, pmode 0x0180\n"
                               "  (errno 2, No such file or directory  (_doserrno: 2))\n"
                               "can't open " +
                               path("no/such/dir/x.log") + " as logfile\n"))
        << r.err;

    r = run({"-lno/such/dir/x.log", "point.ctl"});
    EXPECT_TRUE(has(r.err, "Open-F can't open\n  (errno 2, No such file or directory)\ncan't"))
        << r.err;
}

TEST_F(OrvelRun, RenamedProgramReadsItsOwnControlFile) {
    link_program("ORVEL2");
    standard(kRecords, point_ctl("2:240/5.3"));
    dir.write("ORVEL2.ctl", "[General]\r\nDefaultPoint=2:240/5.7\r\n");
    support::RunResult r = run({"point.ctl"}, "ORVEL2");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "Orvel renamed to ORVEL2\n")) << r.err;
    EXPECT_TRUE(has(r.err, "reading control file " + path("ORVEL2.ctl") + "\n")) << r.err;
    EXPECT_EQ(r.out, "2:240/5.7 successfully inserted as: Eve, 2:240/5.3\n");
    EXPECT_FALSE(has(run({"-h"}).err, "renamed"));
}

TEST_F(OrvelRun, DeepIncludesStopWith253) {
    // every include holds a file object while the next one is read
    const int depth = 300;
    for (int i = 0; i < depth; ++i)
        dir.write("inc" + std::to_string(i) + ".ctl",
                  "#include inc" + std::to_string(i + 1) + ".ctl\r\n");
    standard(kRecords, "#include inc0.ctl\r\n");
    dir.write("log.txt", "");
    support::RunResult r = run({"-llog.txt", "point.ctl"});
    EXPECT_EQ(r.exit_code, 253);
    EXPECT_TRUE(has(r.err, "Orvel: error: too many tqFile objects for tqFT\n" + path("inc251.ctl") +
                               ": error: too many tqFile objects for tqFT\n"))
        << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
}

}  // namespace
