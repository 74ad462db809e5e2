// ORVEL run as a whole: a temporary directory holds the program (a link to the built
// one, a copy on Windows, so that its control file can lie beside it), FMAIL.NOD and the
// control files.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "examples/generator/fixtures.h"
#include "platform/file.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using support::Bytes;

struct Rec {
    std::uint16_t zone, net, node, point;
    std::string name = "Node";
    std::string password = "OLDPW";
};

// FMAIL.NOD with the older releases' 192-byte records (or `record_size`), created at 1000
// and last changed at 2000, the records in the order given.
fixtures::fmail::NodeFile fmail_file(std::uint16_t record_size = fixtures::fmail::kOldRecord,
                                     std::uint16_t header_size = fixtures::fmail::kHeader) {
    fixtures::fmail::NodeFile f;
    f.record_size = record_size;
    f.header_size = header_size;
    f.created = 1000;
    f.changed = 2000;
    f.sorted = false;
    return f;
}

// A node file record; the bytes ORVEL never sets carry a pattern of their own per record.
fixtures::fmail::Record fmail_record(const Rec& r) {
    fixtures::fmail::Record f;
    f.address = {r.zone, r.net, r.node, r.point};
    f.name = r.name;
    f.password = r.password;
    f.seed = static_cast<std::uint32_t>(r.zone) << 24 ^ static_cast<std::uint32_t>(r.net) << 12 ^
             static_cast<std::uint32_t>(r.node) << 4 ^ r.point;
    return f;
}

std::string record(const Rec& r, std::uint16_t size = fixtures::fmail::kOldRecord) {
    return fixtures::fmail::record(fmail_file(size), fmail_record(r));
}

std::string header(std::uint16_t count, std::uint16_t record_size = fixtures::fmail::kOldRecord,
                   std::uint16_t header_size = fixtures::fmail::kHeader) {
    return fixtures::fmail::header(fmail_file(record_size, header_size), count);
}

std::string node_file(const std::vector<Rec>& recs,
                      std::uint16_t record_size = fixtures::fmail::kOldRecord,
                      std::uint16_t header_size = fixtures::fmail::kHeader) {
    fixtures::fmail::NodeFile f = fmail_file(record_size, header_size);
    for (const Rec& r : recs) f.records.push_back(fmail_record(r));
    return fixtures::fmail::build(f);
}

// The default record with the fields of a new point put in, each at its offset.
std::string new_record(const Rec& def, const Rec& np,
                       std::uint16_t size = fixtures::fmail::kOldRecord) {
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

// A program's file name: "orvel", on Windows "orvel.exe".
std::string exe_name(const std::string& name) {
    return name + support::program("orvel").extension().string();
}

class OrvelRun : public testing::Test {
  protected:
    void SetUp() override { link_program("orvel"); }

    // Puts the built program `built` into the directory under the name `name`.
    void link_program(const std::string& name, const std::string& built = "orvel") {
#ifdef _WIN32
        // a symbolic link needs a right of its own on Windows: the program is copied
        fs::copy_file(support::program(built), dir / exe_name(name));
#else
        fs::create_symlink(support::program(built), dir / name);
#endif
    }

    // The program in the directory, as it is started (and so as it names itself).
    fs::path exe(const std::string& name = "orvel") const {
        return (dir / exe_name(name)).make_preferred();
    }

    support::RunResult run(const std::vector<std::string>& args, const std::string& exe = "orvel") {
        support::RunOptions o;
        o.cwd = dir.path();
        return support::run(this->exe(exe), args, o);
    }

    // A name in the directory as the program writes it (with "\\" on Windows).
    std::string path(const std::string& name) const {
        return support::native((dir / name).string());
    }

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

    // no default point anywhere: stopped once the point control file has been read
    standard(kRecords, point_ctl("2:240/5.3"));
    fs::remove(dir / "orvel.ctl");
    r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(has(r.err, "no control file " + path("orvel.ctl") + "\n")) << r.err;
    EXPECT_TRUE(has(r.err, "reading control file " + path("point.ctl") + "\n")) << r.err;
    EXPECT_TRUE(has(r.err, "ERROR! not a valid DefaultPoint: 0:0/0.0\n")) << r.err;
    EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));

    // either control file may carry the [General] section: a default point that only the
    // point control file gives is enough
    standard(kRecords,
             "[General]\r\nDefaultPoint=2:240/5\r\n[point.ctl]\r\n" + point_ctl("2:240/5.3"));
    fs::remove(dir / "orvel.ctl");
    r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2:240/5.0 successfully inserted as: Eve, 2:240/5.3\n");

    // ... and it replaces the one of the program control file
    standard(kRecords,
             "[General]\r\nDefaultPoint=2:240/5\r\n[point.ctl]\r\n" + point_ctl("2:240/5.3"));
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

TEST_F(OrvelRun, EmptyNodeFileHasNoRecordsAndStaysEmpty) {
    // taken as a fresh header without records; a run that changes nothing writes nothing
    standard({}, point_ctl("2:240/5.3"));
    dir.write("FMAIL.NOD", "");
    support::RunResult r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 11) << r.err;
    EXPECT_EQ(dir.read("FMAIL.NOD"), "");
    EXPECT_FALSE(dir.exists("orvel.$$$"));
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
#ifdef _WIN32
    // the file system is case-blind: the spelling shows in the folder's list
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "b"))
        names.push_back(e.path().filename().string());
    EXPECT_NE(std::find(names.begin(), names.end(), "fmail.nod"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "FMAIL.NOD"), names.end());
#else
    EXPECT_FALSE(dir.exists("b/FMAIL.NOD"));  // the file keeps the spelling it has
#endif

    EXPECT_TRUE(has(r.err, "reading control file " + path("point.ctl"))) << r.err;

    // the node file's checks and messages use the directory that counts in the end; a
    // directory without a node file gets none
    fs::create_directories(dir / "c");
    dir.write("point.ctl", point_ctl("2:240/5.3") + "[General]\r\nFMailDir=c\r\n");
    r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_TRUE(has(r.err, "ERROR! fmail.nod not found: " + path("c/fmail.nod") + "\n")) << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "c"));
}

TEST_F(OrvelRun, ABusyNodeFileIsNotTouched) {
    standard(kRecords, point_ctl("2:240/5.3"));
    platform::File held;  // FMail reading the file
    ASSERT_TRUE(platform::File::open(path("FMAIL.NOD"), platform::kRead, &held).ok());
    ASSERT_TRUE(held.lock(platform::Lock::Shared, false).ok());
    support::RunResult r = run({"point.ctl"});
    (void)held.close();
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
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a right of their own on Windows, and its only mode is "
                    "the read-only attribute, which is refused";
#endif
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

// ---- the change is all or nothing ---------------------------------------------------------

// Whatever stands at the temporary name is never written through: a link to another file,
// to FMAIL.NOD itself, a dangling one, a hard link to FMAIL.NOD.
TEST_F(OrvelRun, NothingIsWrittenThroughWhatStandsAtTheTemporaryName) {
    struct Case {
        const char* what;
        bool symbolic;
        std::function<void()> plant;
    } cases[] = {
        {"link to another file", true,
         [&] { fs::create_symlink(dir / "victim", dir / "orvel.$$$"); }},
        {"link to FMAIL.NOD", true,
         [&] { fs::create_symlink(dir / "FMAIL.NOD", dir / "orvel.$$$"); }},
        {"dangling link", true, [&] { fs::create_symlink(dir / "ghost", dir / "orvel.$$$"); }},
        {"hard link to FMAIL.NOD", false,
         [&] { fs::create_hard_link(dir / "FMAIL.NOD", dir / "orvel.$$$"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        // a symbolic link needs a right of its own on Windows: the hard link stands for the
        // planted names there
        if (c.symbolic) continue;
#endif
        standard(kRecords, point_ctl("2:240/5.3"));
        dir.write("victim", "the victim's bytes");
        fs::remove(dir / "orvel.$$$");
        c.plant();
        support::RunResult r = run({"point.ctl"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(dir.read("victim"), "the victim's bytes");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "ghost")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "orvel.$$$")));
        std::string f = dir.read("FMAIL.NOD");
        EXPECT_EQ(support::get_u16(f, 46), 5);
        EXPECT_EQ(f.size(), 50u + 5 * 192);
        EXPECT_FALSE(fs::is_symlink(dir / "FMAIL.NOD"));
    }
}

// FMAIL.NOD as a link into another file system: the new file is written beside the target,
// so the rename never crosses file systems, and the link stays a link.
TEST_F(OrvelRun, NodeFileBehindALinkToAnotherFileSystem) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and /dev/shm are POSIX's";
#endif
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm on this machine";
    std::error_code ec;
    fs::path other = fs::path("/dev/shm") / ("orvel-test-" + std::to_string(::getpid()));
    fs::create_directories(other, ec);
    if (ec) GTEST_SKIP() << "cannot write to /dev/shm: " << ec.message();
    standard(kRecords, point_ctl("2:240/5.3"));
    support::write_file(other / "FMAIL.NOD", node_file(kRecords));
    fs::remove(dir / "FMAIL.NOD");
    fs::create_symlink(other / "FMAIL.NOD", dir / "FMAIL.NOD");
    support::RunResult r = run({"point.ctl"});
    const std::string now = support::read_file(other / "FMAIL.NOD");
    const bool temp_left = fs::exists(other / "orvel.$$$") || dir.exists("orvel.$$$");
    fs::remove_all(other);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "FMAIL.NOD"));
    EXPECT_EQ(support::get_u16(now, 46), 5);
    EXPECT_FALSE(temp_left);
}

// A file-size limit a little above the old file's size cuts the new file short: the run
// ends with its failure code (no signal), and the old file stands.
TEST_F(OrvelRun, AFileSizeLimitLeavesTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit of a process (sh's ulimit -f)";
#endif
    // 202 records: the limit of 76 blocks of 512 bytes lies between the old size and the new
    std::vector<Rec> recs = kRecords;
    for (std::uint16_t i = 0; recs.size() < 202; ++i) recs.push_back({4, 1, 1, i, "Filler"});
    standard(recs, point_ctl("2:240/5.3"));
    const std::string old = node_file(recs);
    ASSERT_LT(old.size(), 76u * 512);
    ASSERT_GT(old.size() + 192, 76u * 512);
    support::RunOptions o;
    o.cwd = dir.path();
    support::RunResult r =
        support::run("/bin/sh", {"-c", "ulimit -f 76; exec ./orvel point.ctl"}, o);
    EXPECT_EQ(r.exit_code, 214) << r.err;
    EXPECT_TRUE(has(r.err, "ERROR! can't close " + path("fmail.nod") + "\n")) << r.err;
    EXPECT_TRUE(has(r.err, "File too large")) << r.err;
    EXPECT_EQ(dir.read("FMAIL.NOD"), old);
    EXPECT_FALSE(dir.exists("orvel.$$$"));
}

TEST_F(OrvelRun, AReadOnlyNodeFileIsRefused) {
    standard(kRecords, point_ctl("2:240/5.3"));
    fs::permissions(dir / "FMAIL.NOD", fs::perms(0444));
    support::RunResult r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 109);
    EXPECT_TRUE(
        has(r.err, "ERROR! can't use " + path("fmail.nod") + "\n       (it is read-only)\n"))
        << r.err;
    EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
#ifdef _WIN32
    // Windows keeps only the read-only attribute
    EXPECT_EQ(fs::status(dir / "FMAIL.NOD").permissions() & fs::perms(0222), fs::perms::none);
#else
    EXPECT_EQ(fs::status(dir / "FMAIL.NOD").permissions() & fs::perms::all, fs::perms(0444));
#endif
    EXPECT_FALSE(dir.exists("orvel.$$$"));
}

// ---- removal and dry run ---------------------------------------------------------------

// An add followed by a remove gives back the old file byte for byte, apart from the header's
// time of last change.
TEST_F(OrvelRun, RemoveTakesBackAnAdd) {
    for (const char* aka : {"1:1/1.1", "2:240/5.3", "4:1/1.1"}) {
        SCOPED_TRACE(aka);
        standard(kRecords, point_ctl(aka));
        const std::string old = node_file(kRecords);
        support::RunResult r = run({"point.ctl"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // the removal needs the address only
        dir.write("point.ctl", std::string("[point.ctl]\r\nPOINTAKA=") + aka + "\r\n");
        std::time_t before = std::time(nullptr);
        r = run({"-lrun.log", "--remove", "point.ctl"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, std::string(aka) + " (Eve) successfully removed from " +
                             path("fmail.nod") + "\n");
        EXPECT_EQ(node_without_time("FMAIL.NOD", before), old);
        EXPECT_FALSE(dir.exists("orvel.$$$"));
        EXPECT_TRUE(has(dir.read("run.log"), "successfully removed")) << dir.read("run.log");
    }
}

TEST_F(OrvelRun, RemoveChecks) {
    struct Case {
        const char* what;
        std::string ctl;
        int code;
        const char* message;
    } cases[] = {
        {"by number on the default point", "POINTNUMBER=7\r\n", 0,
         "2:240/5.7 (Seven) successfully removed from "},
        {"a point that has no record", "POINTAKA=2:240/5.3\r\n", 13,
         "ERROR! point 2:240/5.3 not found in "},
        {"a node is no point", "POINTAKA=2:240/5\r\n", 7, "ERROR! invalid point AKA: 2:240/5.0\n"},
        {"no address", "POINTNAME=Eve\r\n", 7, "ERROR! invalid point AKA: 0:0/0.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standard(kRecords, c.ctl);
        support::RunResult r = run({"--remove", "point.ctl"});
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_TRUE(has(r.out + r.err, c.message)) << r.out << r.err;
        if (c.code == 0) {
            std::string f = dir.read("FMAIL.NOD");
            EXPECT_EQ(support::get_u16(f, 46), 3);
            EXPECT_EQ(f.substr(50),
                      record(kRecords[0]) + record(kRecords[1]) + record(kRecords[3]));
        } else {
            EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
        }
    }
}

// A dry run does every check, shows the entry beside its template with the passwords
// masked, ends with the code the real run would end with, and writes nothing: no change, no
// temporary file, no log.
TEST_F(OrvelRun, DryRunShowsTheChangeAndWritesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        std::string ctl;
        int code;
        std::vector<std::string> out;
    } cases[] = {
        {"add",
         {"--dry-run", "-ldry.log", "point.ctl"},
         {},
         point_ctl("2:240/5.3", "Eve", "secret"),
         0,
         {"dry run, nothing written: 2:240/5.0 would be inserted as: Eve, 2:240/5.3\n",
          "  template  2:240/5.0         record 0     name `The Node', password ******\n",
          "  new point 2:240/5.3         record 2     name `Eve', password ******\n"}},
        {"through the environment",
         {"-ldry.log", "point.ctl"},
         {{"QUILDAR_DRYRUN", "1"}},
         point_ctl("2:240/5.3"),
         0,
         {"would be inserted as: Eve, 2:240/5.3\n"}},
        {"a duplicate ends as the real run would",
         {"--dry-run", "point.ctl"},
         {},
         point_ctl("2:240/5.7"),
         12,
         {}},
        {"remove",
         {"--dry-run", "--remove", "point.ctl"},
         {},
         "POINTNUMBER=7\r\n",
         0,
         {"dry run, nothing written: 2:240/5.7 (Seven) would be removed from " + path("fmail.nod") +
              "\n",
          "  point     2:240/5.7         record 2     name `Seven', password *****\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standard(kRecords, c.ctl);
        fs::last_write_time(dir / "FMAIL.NOD",
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
        const auto mtime = fs::last_write_time(dir / "FMAIL.NOD");
        support::RunOptions o;
        o.cwd = dir.path();
        o.env = c.env;
        support::RunResult r = support::run(exe(), c.args, o);
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        for (const std::string& line : c.out) EXPECT_TRUE(has(r.out, line)) << r.out;
        EXPECT_FALSE(has(r.out + r.err, "secret")) << r.out << r.err;
        EXPECT_FALSE(has(r.out, "successfully")) << r.out;
        EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
        EXPECT_EQ(fs::last_write_time(dir / "FMAIL.NOD"), mtime);
        EXPECT_FALSE(dir.exists("orvel.$$$"));
        EXPECT_FALSE(dir.exists("dry.log"));
    }
    // "0" or an empty value is no dry run
    for (const char* value : {"0", ""}) {
        SCOPED_TRACE(std::string("QUILDAR_DRYRUN=") + value);
        standard(kRecords, point_ctl("2:240/5.3"));
        support::RunOptions o;
        o.cwd = dir.path();
        o.env = {{"QUILDAR_DRYRUN", value}};
        support::RunResult r = support::run(exe(), {"point.ctl"}, o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(support::get_u16(dir.read("FMAIL.NOD"), 46), 5);
    }
}

// The default point is the template of every later add: a removal that names it is refused
// before anything is written, wherever the default point comes from, also in a dry run and
// when QUILDAR asks for an idempotent run. A removal with no default point named goes on.
TEST_F(OrvelRun, RemovingTheDefaultPointIsRefused) {
    using Env = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        const char* program_ctl;  // nullptr: none
        std::string point_ctl;
        std::vector<std::string> args;
        Env env;
        int code;
    } cases[] = {
        {"DefaultPoint of orvel.ctl",
         "DefaultPoint=2:240/5.7",
         "POINTAKA=2:240/5.7\r\n",
         {},
         {},
         14},
        {"by number on it", "DefaultPoint=2:240/5.7", "POINTNUMBER=7\r\n", {}, {}, 14},
        {"DefaultPoint of the point control file",
         "DefaultPoint=2:240/5",
         "[General]\r\nDefaultPoint=2:240/5.7\r\n[point.ctl]\r\nPOINTAKA=2:240/5.7\r\n",
         {},
         {},
         14},
        {"-d", "DefaultPoint=2:240/5", "POINTAKA=2:240/5.7\r\n", {"-d2:240/5.7"}, {}, 14},
        {"dry run", "DefaultPoint=2:240/5.7", "POINTAKA=2:240/5.7\r\n", {"--dry-run"}, {}, 14},
        {"idempotent",
         "DefaultPoint=2:240/5.7",
         "POINTAKA=2:240/5.7\r\n",
         {},
         {{"QUILDAR_IDEMPOTENT", "1"}},
         14},
        {"idempotent dry run",
         "DefaultPoint=2:240/5.7",
         "POINTAKA=2:240/5.7\r\n",
         {},
         {{"QUILDAR_IDEMPOTENT", "1"}, {"QUILDAR_DRYRUN", "1"}},
         14},
        // -d overrides the control file's default point: this one is free to go
        {"-d names another",
         "DefaultPoint=2:240/5.7",
         "POINTAKA=2:240/5.7\r\n",
         {"-d2:240/5"},
         {},
         0},
        {"no default point named", nullptr, "POINTAKA=2:240/5.7\r\n", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standard(kRecords, c.point_ctl);
        if (c.program_ctl)
            dir.write("orvel.ctl", std::string("[General]\r\n") + c.program_ctl + "\r\n");
        else
            fs::remove(dir / "orvel.ctl");
        fs::remove(dir / "run.log");
        std::vector<std::string> args = c.args;
        for (const char* a : {"-lrun.log", "--remove", "point.ctl"}) args.push_back(a);
        support::RunOptions o;
        o.cwd = dir.path();
        o.env = c.env;
        support::RunResult r = support::run(exe(), args, o);
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        const std::string refused =
            "ERROR! 2:240/5.7 is the default point, the template of every new point: "
            "not removed\n";
        EXPECT_EQ(has(r.err, refused), c.code == 14) << r.err;
        if (c.code == 14) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
            EXPECT_FALSE(dir.exists("orvel.$$$"));
        } else {
            EXPECT_EQ(support::get_u16(dir.read("FMAIL.NOD"), 46), 3);
        }
    }
}

// QUILDAR_IDEMPOTENT: an add of a point that is there, or a removal of one that is gone, is
// success and writes nothing (a dry run says so instead of showing the record). Every other
// check keeps its code, and without the variable the codes stay 12 and 13.
TEST_F(OrvelRun, IdempotentRunsAcceptWhatIsDoneAlready) {
    using Env = std::vector<std::pair<std::string, std::string>>;
    const Env on{{"QUILDAR_IDEMPOTENT", "1"}};
    const std::string there =
        "2:240/5.7 (Seven) already there in " + path("fmail.nod") + ": nothing to add\n";
    const std::string gone =
        "point 2:240/5.3 not in " + path("fmail.nod") + ": nothing to remove\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string ctl;
        Env env;
        int code;
        std::string out;  // the whole normal channel; "" for a failing run
        bool changed;
    } cases[] = {
        {"add of a point that is there",
         {"point.ctl"},
         point_ctl("2:240/5.7"),
         on,
         0,
         there,
         false},
        {"removal of a point that is gone",
         {"--remove", "point.ctl"},
         "POINTAKA=2:240/5.3\r\n",
         on,
         0,
         gone,
         false},
        {"the same add rehearsed",
         {"--dry-run", "point.ctl"},
         point_ctl("2:240/5.7"),
         on,
         0,
         there,
         false},
        {"the same removal rehearsed",
         {"--remove", "point.ctl"},
         "POINTAKA=2:240/5.3\r\n",
         {{"QUILDAR_IDEMPOTENT", "yes"}, {"QUILDAR_DRYRUN", "1"}},
         0,
         gone,
         false},
        // the variable does not stand in the way of the work itself
        {"add of a new point",
         {"point.ctl"},
         point_ctl("2:240/5.3"),
         on,
         0,
         "2:240/5.0 successfully inserted as: Eve, 2:240/5.3\n",
         true},
        {"removal of a point that is there",
         {"--remove", "point.ctl"},
         "POINTAKA=2:240/5.2\r\n",
         on,
         0,
         "2:240/5.2 (Two) successfully removed from " + path("fmail.nod") + "\n",
         true},
        // the other checks come first
        {"no password", {"point.ctl"}, "POINTNAME=Eve\r\nPOINTAKA=2:240/5.7\r\n", on, 8, "", false},
        {"password too long",
         {"point.ctl"},
         point_ctl("2:240/5.7", "Eve", "123456789"),
         on,
         9,
         "",
         false},
        {"default point not in the file",
         {"-d2:240/9", "point.ctl"},
         point_ctl("2:240/5.7"),
         on,
         11,
         "",
         false},
        {"a node is no point", {"--remove", "point.ctl"}, "POINTAKA=2:240/6\r\n", on, 7, "", false},
        // "0" or empty asks for nothing
        {"variable 0, add",
         {"point.ctl"},
         point_ctl("2:240/5.7"),
         {{"QUILDAR_IDEMPOTENT", "0"}},
         12,
         "",
         false},
        {"variable empty, removal",
         {"--remove", "point.ctl"},
         "POINTAKA=2:240/5.3\r\n",
         {{"QUILDAR_IDEMPOTENT", ""}},
         13,
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standard(kRecords, c.ctl);
        fs::last_write_time(dir / "FMAIL.NOD",
                            fs::file_time_type::clock::now() - std::chrono::hours(1));
        const auto mtime = fs::last_write_time(dir / "FMAIL.NOD");
        fs::remove(dir / "run.log");
        std::vector<std::string> args{"-lrun.log"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        support::RunOptions o;
        o.cwd = dir.path();
        o.env = c.env;
        support::RunResult r = support::run(exe(), args, o);
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_FALSE(has(r.out, "dry run")) << r.out;
        EXPECT_FALSE(dir.exists("orvel.$$$"));
        if (c.changed) {
            EXPECT_NE(dir.read("FMAIL.NOD"), node_file(kRecords));
            continue;
        }
        EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
        EXPECT_EQ(fs::last_write_time(dir / "FMAIL.NOD"), mtime);
        // a real run logs what it found; a rehearsal writes no log
        const bool rehearsed = has(c.what, "rehearsed");
        EXPECT_EQ(dir.exists("run.log"), !rehearsed);
        if (c.code == 0 && !rehearsed) {
            EXPECT_TRUE(has(dir.read("run.log"), c.out.substr(0, c.out.size() - 1) + "\r\n"))
                << dir.read("run.log");
        }
    }
}

// ---- outside values stay data ------------------------------------------------------------

// A name longer than a control line never lets its tail become a line of its own: the
// point is the one the file names, the name is cut, every message line ends.
TEST_F(OrvelRun, AnOverlongNameIsCutNotSplit) {
    // the second POINTAKA starts at the 2049th character of the line
    const std::string name = "Eve" + std::string(2035, 'e');
    standard(kRecords,
             "POINTAKA=2:240/5.3\r\nPOINTNAME=" + name + "POINTAKA=2:240/5.9\r\nPASSWORD=pw\r\n");
    support::RunResult r = run({"-lrun.log", "point.ctl"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string f = dir.read("FMAIL.NOD");
    Rec np{2, 240, 5, 3, name.substr(0, 35), "PW"};
    EXPECT_EQ(f.substr(50 + 2 * 192, 192), new_record(kDefault, np));
    EXPECT_TRUE(has(r.err, "WARNING! POINTNAME cut to its first characters in ")) << r.err;
    for (const std::string& text : {r.out, r.err, dir.read("run.log")}) {
        EXPECT_FALSE(has(text, "2:240/5.9"));
        EXPECT_EQ(text.back(), '\n');
        for (const std::string& line : support::lines_of(text)) EXPECT_LE(line.size(), 2048u);
    }
}

// A point control file typed in UTF-8 reaches FMAIL.NOD in code page 437; a name that code
// page cannot hold is refused, naming its key.
TEST_F(OrvelRun, NamesTypedInUtf8AreStoredInCodePage437) {
    support::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    standard(kRecords, point_ctl("2:240/5.3", "J\xc3\xb6rg M\xc3\xbcller"));
    support::RunResult r = support::run(exe(), {"point.ctl"}, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
#ifdef _WIN32
    // redirected output on Windows is the CP437 bytes, whatever the locale
    EXPECT_EQ(r.out, "2:240/5.0 successfully inserted as: J\x94rg M\x81ller, 2:240/5.3\n");
#else
    EXPECT_EQ(r.out, "2:240/5.0 successfully inserted as: J\xc3\xb6rg M\xc3\xbcller, 2:240/5.3\n");
#endif
    std::string f = dir.read("FMAIL.NOD");
    EXPECT_EQ(f.substr(50 + 2 * 192 + 32, 12), std::string("J\x94rg M\x81ller\0", 12));

    standard(kRecords, point_ctl("2:240/5.3", "J\xc3\xb6rg \xe2\x82\xac"));
    r = support::run(exe(), {"point.ctl"}, o);
    EXPECT_EQ(r.exit_code, 6) << r.err;
    EXPECT_TRUE(has(r.err, "POINTNAME holds a character that code page 437 cannot hold\n"))
        << r.err;
    EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
}

// What a crafted point control file could try: include a file that is not a control file
// (its lines never reach the log or the console), a device or a FIFO (the run never
// hangs), a file beyond 1 MiB (refused). The log is created readable by its owner only.
TEST_F(OrvelRun, IncludedFilesCannotLeakOrHang) {
    dir.write("shadow", "root:$6$verysecret$hash:19000:0:99999:7:::\nPASSWORD=leaked\n");
    struct Device {
        std::string name, shown;  // given, and as the program names it
    };
#ifdef _WIN32
    // Windows has no FIFOs; its devices are the reserved names, in any folder, and the
    // program names them in the device namespace
    const std::vector<Device> devices{{"NUL", "\\\\.\\NUL"}, {path("nul"), "\\\\.\\nul"}};
#else
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::vector<Device> devices{{"/dev/zero", "/dev/zero"}, {path("fifo"), path("fifo")}};
#endif
    std::vector<std::string> targets{path("shadow")};
    for (const Device& d : devices) targets.push_back(d.name);
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        standard(kRecords, "POINTNAME=Eve\r\n#include " + target +
                               "\r\nPOINTAKA=2:240/5.3\r\n"
                               "PASSWORD=pw\r\n");
        fs::remove(dir / "run.log");
        support::RunOptions o;
        o.cwd = dir.path();
        o.timeout_seconds = 20;
        support::RunResult r = support::run(exe(), {"-lrun.log", "point.ctl"}, o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string log = dir.read("run.log");
        for (const char* secret : {"verysecret", "root", "leaked"}) {
            EXPECT_FALSE(has(log, secret)) << log;
            EXPECT_FALSE(has(r.out + r.err, secret)) << r.err;
        }
#ifndef _WIN32  // no mode bits on Windows (the log's owner-only access list: platform_tests)
        EXPECT_EQ(fs::status(dir / "run.log").permissions() &
                      (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
#endif
        EXPECT_EQ(support::get_u16(dir.read("FMAIL.NOD"), 46), 5);
    }
    // the point control file itself: a device, a FIFO, a file beyond 1 MiB
    dir.write("huge.ctl", point_ctl("2:240/5.3") + std::string(1024 * 1024, ';'));
    std::vector<Device> controls = devices;
    controls.push_back({path("huge.ctl"), path("huge.ctl")});
    for (const Device& ctl : controls) {
        SCOPED_TRACE(ctl.name);
        standard(kRecords, point_ctl("2:240/5.3"));
        support::RunOptions o;
        o.cwd = dir.path();
        o.timeout_seconds = 20;
        support::RunResult r = support::run(exe(), {ctl.name}, o);
        EXPECT_EQ(r.exit_code, 5) << r.err;
        EXPECT_TRUE(has(r.err, "ERROR! can't read point.ctl: " + ctl.shown + "\n")) << r.err;
        EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
    }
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
        // a long option that is not known is a usage error, never a file name
        {{"--frobnicate", "x.ctl"}, "Error: unknown or misused switch: --frobnicate\n\n"},
        {{"--", "x.ctl"}, "Error: unknown or misused switch: --\n\n"},
        {{"--remove"}, nullptr},
        {{"--dry-run", "--remove", "-q"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
        support::RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 1);
        // standard output is no terminal: the banner comes first, and no key is waited for
        EXPECT_EQ(r.out.rfind("\nOrvel v0.10 i386 - ", 0), 0u) << r.out;
        EXPECT_TRUE(has(r.out, "\n\nUsage: " + path(exe_name("orvel")) +
                                   " [options] point.ctl\n\n"
                                   "\t-lLogFile   for example -l/var/log/fido/orvel.log\n"))
            << r.out;
        EXPECT_TRUE(has(r.out,
                        "die FAT zerschie\xe1"
                        "en sollte.. bei ihm l\x84"
                        "uft's aber "
                        "problemlos.\n"))
            << r.out;
        // the manual it points to is shipped
        EXPECT_TRUE(has(r.out, "\tSee orvel(1) for details.\n")) << r.out;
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

// --help and --version: on standard output, exit code 0, nothing written (no log, no file).
TEST_F(OrvelRun, HelpAndVersion) {
    standard(kRecords, point_ctl("2:240/5.3"));
    struct Case {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"--help"}, "\tSee orvel(1) for details.\n"},
        {{"-lhelp.log", "--help", "point.ctl"},
         "\t--remove    remove the point that point.ctl names\n"},
        {{"--version"}, nullptr},
        {{"-lhelp.log", "--version", "point.ctl"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        support::RunResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        if (c.out) {
            EXPECT_TRUE(has(r.out, "Usage: " + path(exe_name("orvel")) + " [options] point.ctl\n"))
                << r.out;
            EXPECT_TRUE(has(r.out, c.out)) << r.out;
        } else {
            EXPECT_EQ(r.out, "Orvel v0.10\n");
        }
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(dir.exists("help.log"));
        EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
    }
}

// Installed, the program control file is found beside the program, else in the etc folder
// of the prefix it was built for, else in /etc.
TEST_F(OrvelRun, ProgramControlFileBesideTheProgramThenInThePrefixThenInEtc) {
    const fs::path etc = fs::path(ORVEL_TEST_PREFIX) / "etc";
    fs::create_directories(etc);
    // a full name as the program writes it (on Windows on the current drive, with "\\")
    auto shown = [](const fs::path& p) { return support::native(fs::absolute(p).string()); };
    fs::remove(exe());
    link_program("orvel", "orvel_prefix_probe");
    standard(kRecords, point_ctl("2:240/5.3"));
    support::write_file(etc / "orvel.ctl", "[General]\r\nDefaultPoint=2:240/5.7\r\n");

    support::RunResult r = run({"point.ctl"});  // beside the program first
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2:240/5.0 successfully inserted as: Eve, 2:240/5.3\n");

    standard(kRecords, point_ctl("2:240/5.3"));
    fs::remove(dir / "orvel.ctl");
    r = run({"point.ctl"});
#ifdef _WIN32
    // Windows has no folder only the administrator may write at a fixed name: the program
    // control file is read beside the program alone
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_FALSE(has(r.err, shown(etc / "orvel.ctl"))) << r.err;
    EXPECT_TRUE(has(r.err, "no control file " + path("orvel.ctl") + "\nreading control file " +
                               path("point.ctl") + "\n"))
        << r.err;
    EXPECT_EQ(dir.read("FMAIL.NOD"), node_file(kRecords));
    return;
#endif
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "reading control file " + shown(etc / "orvel.ctl") + "\n")) << r.err;
    EXPECT_EQ(r.out, "2:240/5.7 successfully inserted as: Eve, 2:240/5.3\n");

    fs::remove(etc / "orvel.ctl");
    standard(kRecords, point_ctl("2:240/5.3"));
    fs::remove(dir / "orvel.ctl");
    r = run({"point.ctl"});
    EXPECT_EQ(r.exit_code, 2);
    if (fs::exists("/etc/orvel.ctl")) GTEST_SKIP() << "/etc/orvel.ctl exists on this machine";
    EXPECT_TRUE(has(r.err, "no control file " + path("orvel.ctl") + "\nno control file " +
                               shown(etc / "orvel.ctl") + "\nno control file " +
                               shown("/etc/orvel.ctl") + "\n"))
        << r.err;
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

// The program's own name as it was started reaches it whole, whatever the folder is called.
TEST_F(OrvelRun, AProgramInAFolderWithAnUmlautReadsTheControlFileBesideIt) {
    const fs::path folder = dir.path() / fs::path(u8"J\u00fcrgen");
    fs::create_directory(folder);
#ifdef _WIN32
    fs::copy_file(support::program("orvel"), folder / exe_name("orvel"));
#else
    fs::create_symlink(support::program("orvel"), folder / "orvel");
#endif
    standard(kRecords, point_ctl("2:240/5.3"));
    fs::remove(dir / "orvel.ctl");
    support::write_file(folder / "orvel.ctl", "[General]\r\nDefaultPoint=2:240/5.7\r\n");
    support::RunOptions o;
    o.cwd = dir.path();
    const support::RunResult r = support::run(folder / exe_name("orvel"), {"point.ctl"}, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "2:240/5.7 successfully inserted as: Eve, 2:240/5.3\n");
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
