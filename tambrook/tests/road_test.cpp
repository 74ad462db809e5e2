// The operator's road through TAMBROOK: index numbers that lead to the right record,
// control values refused before anything is written, hand-written control files in UTF-8,
// removing a point again, the dry run and the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control.h"
#include "platform/cp437.h"
#include "run.h"
#include "tests/run_fixtures.h"

namespace tambrook {
namespace {

namespace fs = std::filesystem;
using namespace testing::run;
using testing::index_entry;
using testing::node_record;
using testing::same_bytes;

// Every name in the folder with its bytes, to show that a run wrote nothing at all.
std::map<std::string, std::string> folder(const TempDir& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path()))
        out[e.path().filename().string()] =
            e.is_regular_file() ? support::read_file(e.path()) : "<not a file>";
    return out;
}

// No two entries share a number, and each leads to a record with its address.
void expect_numbers_once(const std::string& fix, const std::string& idx) {
    expect_index_matches(fix, idx);
    std::set<std::uint16_t> numbers;
    for (const IndexEntry& e : parse_index(idx))
        EXPECT_TRUE(numbers.insert(e.number).second) << "number " << e.number << " twice";
}

std::string control_with(const std::string& point, const std::string& name,
                         const std::string& password = "pw") {
    return "NAME=" + name + "\r\nPOINTNUMMER=" + point + "\r\nPASSWORT=" + password +
           "\r\nDEFAULT_POINT=2:240/5.1\r\n";
}

// An index cut short, or records added by hand: the records the old index lacks and the
// new point get their own places; no two entries lead to one record.
TEST(TambrookRoad, IndexNumbersAreTheRecordsPlaces) {
    const Address p1{2, 240, 5, 1}, p2{2, 240, 5, 2}, p3{2, 240, 5, 3}, p9{2, 240, 5, 9};
    const std::string r1 = node_record(p1, "Eins", "pw1", 1);
    const std::string r2 = node_record(p2, "Zwei", "pw2", 2);
    const std::string r3 = node_record(p3, "Drei", "pw3", 3);
    const std::string right = index_entry(p1, 0) + index_entry(p2, 1) + index_entry(p3, 2);
    const struct {
        const char* what;
        std::string fix;
        std::string idx;
    } cases[] = {
        // the reproduction: the index cut to its first two entries (20 bytes)
        {"an index cut short", r1 + r2 + r3, right.substr(0, 20)},
        {"records added by hand", r1 + r2 + r3 + node_record({1, 1, 1, 1}, "Hand", "h", 4), right},
        {"an index that numbers two records alike", r1 + r2 + r3,
         index_entry(p1, 0) + index_entry(p2, 1) + index_entry(p3, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("NODEFILE.FIX", c.fix);
        dir.write("NODEFILE.IDX", c.idx);
        dir.write("T.CFG", control_with("2:240/5.9", "Neun"));
        support::RunResult r = tambrook(dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string fix = dir.read("NODEFILE.FIX");
        const std::string idx = dir.read("NODEFILE.IDX");
        expect_numbers_once(fix, idx);
        // the records the old index numbered right keep their numbers
        for (const IndexEntry& old : parse_index(right.substr(0, 20)))
            EXPECT_NE(idx.find(index_entry(old.address, old.number)), std::string::npos);
        const std::uint16_t place = static_cast<std::uint16_t>(c.fix.size() / kRecordSize);
        EXPECT_NE(idx.find(index_entry(p9, place)), std::string::npos);
    }
    // the reproduction, entry by entry
    TempDir dir;
    dir.write("NODEFILE.FIX", r1 + r2 + r3);
    dir.write("NODEFILE.IDX", right.substr(0, 20));
    dir.write("T.CFG", control_with("2:240/5.9", "Neun"));
    ASSERT_EQ(tambrook(dir).exit_code, 0);
    EXPECT_TRUE(same_bytes(dir.read("NODEFILE.IDX"), right + index_entry(p9, 3)));
}

// Values the run needs are checked before anything is written; the message names the key.
TEST(TambrookRoad, ControlValuesAreRefusedBeforeAnythingIsWritten) {
    const std::string pw21(21, 'p');
    const struct {
        const char* what;
        std::string control;
        std::string message;
    } cases[] = {
        {"no POINTNUMMER", "NAME=Eve\r\nDEFAULT_POINT=2:240/5.1\r\n", "POINTNUMMER fehlt in "},
        {"a misspelt key", "NAME=Eve\r\nPOINTNUMER=1:234/56.7\r\nDEFAULT_POINT=2:240/5.1\r\n",
         "POINTNUMMER fehlt in "},
        {"an empty POINTNUMMER", control_with("", "Eve"), "POINTNUMMER=\"\" ist keine Adresse"},
        {"letters", control_with("eins:zwei/drei", "Eve"),
         "POINTNUMMER=\"eins:zwei/drei\" ist keine Adresse"},
        {"no node", control_with("1:234", "Eve"), "POINTNUMMER=\"1:234\" ist keine Adresse"},
        {"a part beyond 16 bits", control_with("1:234/70000.1", "Eve"),
         "POINTNUMMER=\"1:234/70000.1\" ist keine Adresse"},
        {"no NAME", "POINTNUMMER=1:234/56.7\r\nDEFAULT_POINT=2:240/5.1\r\n",
         "NAME fehlt oder ist leer"},
        {"an empty NAME", control_with("1:234/56.7", ""), "NAME fehlt oder ist leer"},
        {"a NAME of blanks", control_with("1:234/56.7", "   "), "NAME fehlt oder ist leer"},
        {"a PASSWORT longer than its field", control_with("1:234/56.7", "Eve", pw21),
         "PASSWORT ist l"},
    };
    const ThreeRecords three;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        three.lay_out(dir);
        dir.write("T.CFG", c.control);
        const auto before = folder(dir);
        support::RunResult r = tambrook(dir);
        EXPECT_EQ(r.exit_code, kBadControlValue);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(folder(dir), before);
    }
}

// A line longer than any field stays one line: the point is copied from the configured
// default, whatever the name carries behind a CR or a NUL.
TEST(TambrookRoad, LongOrOddValuesNeverBecomeKeys) {
    const ThreeRecords three;
    const std::string tail = std::string("\rDEFAULT_POINT=2:240/5.0") + '\0' +
                             "\rPOINTNUMMER=9:9/9.9\rNODEFILE=elsewhere";
    for (std::size_t length : {10u, 250u, 70000u}) {
        SCOPED_TRACE(length);
        TempDir dir;
        dir.write("NODEFILE.FIX", three.fix());
        dir.write("T.CFG", "NAME=" + std::string(length, 'N') + tail + "\r\n" +
                               "POINTNUMMER=1:234/56.7\r\nPASSWORT=pw\r\n"
                               "DEFAULT_POINT=2:240/5.1\r\n");
        support::RunResult r = tambrook(dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string fix = dir.read("NODEFILE.FIX");
        ASSERT_EQ(fix.size(), 4 * kRecordSize);
        const std::string_view added = std::string_view(fix).substr(3 * kRecordSize);
        EXPECT_EQ(record_address(added), kNew);
        const std::string name = (std::string(length, 'N') + tail).substr(0, kNameMax);
        EXPECT_TRUE(same_bytes(added, make_point_record(three.r1, kNew, name, "pw")));
        EXPECT_NE(r.out.find("Warnung: NAME"), std::string::npos);
    }
}

// A control file that cannot be read is named, with its full path; nothing is written.
TEST(TambrookRoad, ControlFileThatCannotBeRead) {
    const ThreeRecords three;
    const struct {
        const char* what;
        const char* name;
        std::function<void(const TempDir&)> setup;
    } cases[] = {
        {"missing", "nothere.ctl", [](const TempDir&) {}},
        {"a folder", "T.CFG", [](const TempDir& d) { fs::create_directory(d / "T.CFG"); }},
        {"larger than 1 MiB", "T.CFG",
         [](const TempDir& d) {
             d.write("T.CFG", control("") + std::string(kMaxControlFile, ';') + "\r\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("NODEFILE.FIX", three.fix());
        c.setup(dir);
        const auto before = folder(dir);
        support::RunResult r = tambrook(dir, {c.name});
        EXPECT_EQ(r.exit_code, kControlUnusable);
        EXPECT_NE(
            r.err.find("Steuerdatei " + (dir / c.name).string() + " kann nicht gelesen werden"),
            std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("NODEFILE.FIX"), std::string::npos) << r.err;
        EXPECT_EQ(folder(dir), before);
    }
}

// A control file typed in UTF-8 in a UTF-8 locale reaches the node file as CP437; a
// character CP437 cannot hold is refused, naming its key.
TEST(TambrookRoad, Utf8ControlFile) {
    const ThreeRecords three;
    TempDir dir;
    dir.write("NODEFILE.FIX", three.fix());
    dir.write("T.CFG", control_with("1:234/56.7", "J\xc3\xb6rg M\xc3\xbcller"));
    support::RunResult r = tambrook_env(dir, {"T.CFG"}, {}, /*utf8=*/true);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string fix = dir.read("NODEFILE.FIX");
    EXPECT_EQ(record_text(std::string_view(fix).substr(3 * kRecordSize), kNameAt, kNameMax),
              "J\x94rg M\x81ller");

    TempDir snow;
    snow.write("NODEFILE.FIX", three.fix());
    snow.write("T.CFG", control_with("1:234/56.7", "Schnee \xe2\x98\x83"));
    const auto before = folder(snow);
    r = tambrook_env(snow, {"T.CFG"}, {}, /*utf8=*/true);
    EXPECT_EQ(r.exit_code, kBadControlValue);
    EXPECT_NE(r.err.find("NAME: die Zeile enth"), std::string::npos) << r.err;
    EXPECT_EQ(folder(snow), before);
}

TEST(TambrookRoad, Options) {
    const ThreeRecords three;
    TempDir dir;
    dir.write("NODEFILE.FIX", three.fix());
    dir.write("T.CFG", control(""));
    dir.write("-x", control(""));
    const auto before = folder(dir);
    const struct {
        std::vector<std::string> args;
        int code;
        const char* out;  // found on standard output
        const char* err;  // found on standard error ("" for none at all)
    } cases[] = {
        {{"--help"}, 0, "TAMBROOK.EXE --remove <TAMBROOK.CFG>", ""},
        {{"--help", "T.CFG"}, 0, "Aufruf : TAMBROOK.EXE <TAMBROOK.CFG>", ""},
        {{"--version"}, 0, "TAMBROOK v1.00", ""},
        {{"-x"}, kBadOption, "Aufruf", "Unbekannte Option -x"},
        {{"--delete", "T.CFG"}, kBadOption, "Aufruf", "Unbekannte Option --delete"},
        {{"--remove"}, 0, "Aufruf : TAMBROOK.EXE <TAMBROOK.CFG>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        support::RunResult r = tambrook(dir, c.args);
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        EXPECT_EQ(folder(dir), before);
    }
}

// --remove takes the point out of the node file and rebuilds the index: an add followed
// by a remove gives back both files byte for byte.
TEST(TambrookRoad, RemoveUndoesAnAdd) {
    const ThreeRecords three;
    const std::string idx =
        index_entry(kThird, 2) + index_entry(kFirst, 0) + index_entry(kDefault, 1);
    TempDir dir;
    dir.write("NODEFILE.FIX", three.fix());
    dir.write("NODEFILE.IDX", idx);
    dir.write("ADD.CFG", control(""));
    dir.write("DEL.CFG", "POINTNUMMER=1:234/56.7@fidonet\r\n");
    ASSERT_EQ(tambrook(dir, {"ADD.CFG"}).exit_code, 0);
    const std::string added = dir.read("NODEFILE.FIX");
    support::RunResult r = tambrook(dir, {"--remove", "DEL.CFG"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), three.fix()));
    EXPECT_TRUE(same_bytes(dir.read("NODEFILE.IDX"), idx));
    // the backup is kept as when adding: the file before this run
    EXPECT_TRUE(same_bytes(dir.read("NODEFILE.BAK"), added));
    const std::vector<std::string> lines = support::lines_of(r.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"Lese Allfix-Konfiguration.",
                                        platform::T("Point-Eintrag gelöscht."),
                                        "Erstelle neuen Index.", "Fertig !"}));
}

TEST(TambrookRoad, RemoveRenumbersTheRecordsBehind) {
    const ThreeRecords three;
    TempDir dir;
    three.lay_out(dir);
    // the first record of an address goes; name, password and default are not needed
    dir.write("DEL.CFG", "POINTNUMMER=2:240/5.0\r\n");
    support::RunResult r = tambrook(dir, {"--remove", "DEL.CFG"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), three.r1 + three.r2));
    EXPECT_TRUE(
        same_bytes(dir.read("NODEFILE.IDX"), index_entry(kThird, 1) + index_entry(kDefault, 0)));
    // the last record: an empty node file and an empty index
    dir.write("DEL.CFG", "POINTNUMMER=2:240/5.1\r\n");
    ASSERT_EQ(tambrook(dir, {"--remove", "DEL.CFG"}).exit_code, 0);
    dir.write("DEL.CFG", "POINTNUMMER=1:234/56.0\r\n");
    ASSERT_EQ(tambrook(dir, {"--remove", "DEL.CFG"}).exit_code, 0);
    EXPECT_EQ(dir.read("NODEFILE.FIX"), "");
    EXPECT_EQ(dir.read("NODEFILE.IDX"), "");
}

TEST(TambrookRoad, RemoveRefusals) {
    const ThreeRecords three;
    const struct {
        const char* what;
        std::string control;
        int code;
        std::string message;
    } cases[] = {
        {"an address without a record", "POINTNUMMER=1:234/56.7\r\n", kPointMissing,
         "Point 1:234/56.7 steht nicht in "},
        {"no address", "NAME=Eve\r\n", kBadControlValue, "POINTNUMMER fehlt"},
        {"an unreadable address", "POINTNUMMER=1:234\r\n", kBadControlValue, "ist keine Adresse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        three.lay_out(dir);
        dir.write("T.CFG", c.control);
        const auto before = folder(dir);
        support::RunResult r = tambrook(dir, {"--remove", "T.CFG"});
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(folder(dir), before);
    }
}

// A dry run checks everything, shows the entry beside its template with the passwords
// masked, ends with the real run's code and writes nothing at all.
TEST(TambrookRoad, DryRun) {
    const ThreeRecords three;
    using Env = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        std::vector<std::string> args;
        Env env;
        std::string control;
        int code;
        std::vector<std::string> shown;
    } cases[] = {
        {"add",
         {"--dry-run", "T.CFG"},
         {},
         control(""),
         0,
         {"Vorlage   : 2:240/5.1  Name \"Default\"  Passwort *****  (Nummer 1)",
          "Neu       : 1:234/56.7  Name \"" + kName40.substr(0, 35) +
              "\"  Passwort ********************  (Nummer 3)",
          platform::T("Index     : 4 Einträge")}},
        {"add by the variable",
         {"T.CFG"},
         {{"QUILDAR_DRYRUN", "yes"}},
         control(""),
         0,
         {"Vorlage   : 2:240/5.1  Name \"Default\"  Passwort *****  (Nummer 1)"}},
        {"remove",
         {"--dry-run", "--remove", "T.CFG"},
         {},
         "POINTNUMMER=1:234/56\r\n",
         0,
         {platform::T("Zu löschen: 1:234/56.0  Name \"Other\"  Passwort *******  (Nummer 2)"),
          platform::T("Index     : 2 Einträge")}},
        {"no default",
         {"--dry-run", "T.CFG"},
         {},
         control("", "1:234/56.7", "9:9/9.9"),
         kDefaultMissing,
         {}},
        {"remove of no record",
         {"--remove", "--dry-run", "T.CFG"},
         {},
         "POINTNUMMER=7:7/7.7\r\n",
         kPointMissing,
         {}},
        {"an empty name",
         {"--dry-run", "T.CFG"},
         {},
         control_with("1:234/56.7", ""),
         kBadControlValue,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        three.lay_out(dir);
        dir.write("T.CFG", c.control);
        const auto before = folder(dir);
        support::RunResult r = tambrook_env(dir, c.args, c.env);
        EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
        const std::vector<std::string> lines = support::lines_of(r.out);
        for (const std::string& line : c.shown)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n"
                                                                                << r.out;
        EXPECT_EQ(r.out.find("Fertig"), std::string::npos);
        EXPECT_EQ(r.out.find(kPassword20), std::string::npos);
        EXPECT_EQ(r.out.find("DefPw"), std::string::npos);
        EXPECT_EQ(folder(dir), before);
    }
    // "0" and "" are no dry run
    for (const char* value : {"0", ""}) {
        SCOPED_TRACE(std::string("QUILDAR_DRYRUN=") + value);
        TempDir dir;
        dir.write("NODEFILE.FIX", three.fix());
        dir.write("T.CFG", control(""));
        EXPECT_EQ(tambrook_env(dir, {"T.CFG"}, {{"QUILDAR_DRYRUN", value}}).exit_code, 0);
        EXPECT_EQ(dir.read("NODEFILE.FIX").size(), 4 * kRecordSize);
    }
}

// With QUILDAR_IDEMPOTENT an add of a point that is there already, or a removal of one that
// is gone, ends with 0 and writes nothing, in a dry run too, saying so on standard output
// instead of showing an entry. Every other check still comes first with its code; a new
// point is added as ever; without the variable (or with "0") the codes stay 13 and 10.
TEST(TambrookRoad, QuildarIdempotentMakesARepeatedStepDone) {
    const ThreeRecords three;
    const std::string with_new = three.fix() + new_record(three.r1, kNew);
    const std::string add_cfg = control("");
    const std::string del_cfg = "POINTNUMMER=1:234/56.7\r\n";
    using Env = std::vector<std::pair<std::string, std::string>>;
    const Env asked = {{"QUILDAR_IDEMPOTENT", "1"}};
    struct Case {
        const char* what;
        std::string fix;  // NODEFILE.FIX before the run
        std::string control;
        std::vector<std::string> args;
        Env env;
        int code;
        std::string out;  // on standard output ("" for the refusals)
        std::string err;  // on standard error ("" for none)
        std::function<void(const TempDir&)> spoil = nullptr;
    };
    const std::string there =
        platform::T("Point 1:234/56.7 steht schon in @, nichts hinzuzufügen.");
    const std::string gone = "Point 1:234/56.7 steht nicht in @, nichts zu entfernen.";
    const Case cases[] = {
        {"add, there already", with_new, add_cfg, {"T.CFG"}, asked, 0, there, ""},
        {"add, there already, dry run",
         with_new,
         add_cfg,
         {"--dry-run", "T.CFG"},
         asked,
         0,
         there,
         ""},
        {"removal, gone already",
         three.fix(),
         del_cfg,
         {"--remove", "T.CFG"},
         {{"QUILDAR_IDEMPOTENT", "ja"}},
         0,
         gone,
         ""},
        {"removal, gone already, dry run",
         three.fix(),
         del_cfg,
         {"--remove", "--dry-run", "T.CFG"},
         asked,
         0,
         gone,
         ""},
        {"add, \"0\" asks for nothing",
         with_new,
         add_cfg,
         {"T.CFG"},
         {{"QUILDAR_IDEMPOTENT", "0"}},
         kAlreadyThere,
         "",
         "ein zweiter Eintrag wird nicht angelegt"},
        {"add, not asked",
         with_new,
         add_cfg,
         {"T.CFG"},
         {},
         kAlreadyThere,
         "",
         "ein zweiter Eintrag wird nicht angelegt"},
        {"removal, not asked",
         three.fix(),
         del_cfg,
         {"--remove", "T.CFG"},
         {},
         kPointMissing,
         "",
         "Point 1:234/56.7 steht nicht in "},
        {"add, the node file damaged",
         with_new + "x",
         add_cfg,
         {"T.CFG"},
         asked,
         kNodeFileDamaged,
         "",
         "kein Vielfaches von 388"},
        {"add, the default point missing",
         with_new,
         control("", "1:234/56.7", "9:9/9.9"),
         {"T.CFG"},
         asked,
         kDefaultMissing,
         "",
         "Default Point-Eintrag nicht gefunden"},
        {"add, a folder at the backup",
         with_new,
         add_cfg,
         {"T.CFG"},
         asked,
         kBackupFailed,
         "",
         "NODEFILE.BAK kann nicht angelegt werden",
         [](const TempDir& d) { fs::create_directory(d / "NODEFILE.BAK"); }},
        {"removal, the index a folder",
         three.fix(),
         del_cfg,
         {"--remove", "T.CFG"},
         asked,
         kIndexFailed,
         "",
         "NODEFILE.IDX kann nicht geschrieben werden",
         [](const TempDir& d) {
             fs::remove(d / "NODEFILE.IDX");
             fs::create_directory(d / "NODEFILE.IDX");
         }},
        {"removal, the index read-only",
         three.fix(),
         del_cfg,
         {"--remove", "T.CFG"},
         asked,
         kReadOnly,
         "",
         "NODEFILE.IDX ist schreibgesch",
         [](const TempDir& d) { support::set_mode(d / "NODEFILE.IDX", 0444); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("NODEFILE.FIX", c.fix);
        dir.write("NODEFILE.IDX", three.idx());
        dir.write("T.CFG", c.control);
        if (c.spoil) c.spoil(dir);
        const auto before = folder(dir);
        support::RunResult r = tambrook_env(dir, c.args, c.env);
        EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
        const std::vector<std::string> lines = support::lines_of(r.out);
        std::string out = c.out;
        if (out.find('@') != std::string::npos)
            out.replace(out.find('@'), 1, (dir / "NODEFILE.FIX").string());
        if (out.empty()) {
            EXPECT_EQ(r.out.find("steht "), std::string::npos) << r.out;
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), out);
        }
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.out.find("Fertig"), std::string::npos);
        EXPECT_EQ(r.out.find("Probelauf"), std::string::npos) << r.out;
        EXPECT_EQ(folder(dir), before);
    }

    // a point that is not there yet is added, as without the variable
    TempDir dir;
    dir.write("NODEFILE.FIX", three.fix());
    dir.write("T.CFG", add_cfg);
    support::RunResult r = tambrook_env(dir, {"T.CFG"}, asked);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), with_new));
    EXPECT_NE(r.out.find("Fertig !"), std::string::npos);
}

// --remove never takes out the default point, every later add's template: when the control
// file names it (read as an add reads it: a domain is cut) as the point to remove, the run
// ends with 14 before anything is written, in a dry run and with QUILDAR_IDEMPOTENT too (even
// when the node file has no such record). A DEFAULT_POINT that is missing, blank or another
// address lets the removal go on.
TEST(TambrookRoad, TheDefaultPointIsNeverRemoved) {
    const ThreeRecords three;
    using Env = std::vector<std::pair<std::string, std::string>>;
    const Env asked = {{"QUILDAR_IDEMPOTENT", "1"}};
    auto removal = [](const std::string& point, const std::string& default_line) {
        return "POINTNUMMER=" + point + "\r\n" + default_line + "\r\n";
    };
    const std::string refusal =
        "\nPoint 2:240/5.1 ist der Default Point (DEFAULT_POINT), die Vorlage jedes neuen Points, "
        "und wird nicht entfernt, Programm abgebrochen !\n";
    const struct {
        const char* what;
        std::string control;
        std::vector<std::string> args;
        Env env;
        int code;
        std::string err;  // all of standard error
    } cases[] = {
        {"the add's control file",
         control("", "2:240/5.1"),
         {"--remove", "T.CFG"},
         {},
         kDefaultPoint,
         refusal},
        {"named with a domain",
         removal("2:240/5.1", "default_point=2:240/5.1@fidonet"),
         {"--remove", "T.CFG"},
         {},
         kDefaultPoint,
         refusal},
        {"named, dry run",
         removal("2:240/5.1", "DEFAULT_POINT=2:240/5.1"),
         {"--dry-run", "--remove", "T.CFG"},
         {},
         kDefaultPoint,
         refusal},
        {"named, idempotent",
         removal("2:240/5.1", "DEFAULT_POINT=2:240/5.1"),
         {"--remove", "T.CFG"},
         asked,
         kDefaultPoint,
         refusal},
        {"named, not in the node file, idempotent",
         removal("7:7/7.7", "DEFAULT_POINT=7:7/7.7"),
         {"--remove", "T.CFG"},
         asked,
         kDefaultPoint,
         "\nPoint 7:7/7.7 ist der Default Point (DEFAULT_POINT), die Vorlage jedes neuen Points, "
         "und wird nicht entfernt, Programm abgebrochen !\n"},
        {"no DEFAULT_POINT", removal("2:240/5.1", ""), {"--remove", "T.CFG"}, {}, 0, ""},
        {"a blank DEFAULT_POINT",
         removal("2:240/5.1", "DEFAULT_POINT=  "),
         {"--remove", "T.CFG"},
         {},
         0,
         ""},
        {"another DEFAULT_POINT",
         removal("2:240/5.1", "DEFAULT_POINT=2:240/5.0"),
         {"--remove", "T.CFG"},
         {},
         0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        three.lay_out(dir);
        dir.write("T.CFG", c.control);
        const auto before = folder(dir);
        support::RunResult r = tambrook_env(dir, c.args, c.env);
        EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
        EXPECT_EQ(r.err, c.err);
        if (c.code != 0) {
            EXPECT_EQ(folder(dir), before);
            continue;
        }
        EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), three.r0 + three.r2));
    }
}

}  // namespace
}  // namespace tambrook
