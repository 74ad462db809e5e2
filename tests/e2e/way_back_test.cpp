// The way back on the sample node: a road that one product's file (or one text
// configuration) stopped half-way is finished with "quildar -weiter:5" to exactly what a
// clean road with the same values gives, or taken off with the removal script to exactly
// what stood before; either, run again, changes nothing more. The removal never takes the
// default point, a neighbour's block or anything of a point the node does not hold, and a
// rehearsal changes nothing and tells the truth.

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

#include "sample_node.h"

namespace e2e {
namespace {

#ifdef _WIN32
const std::string kRemovalScript = "entfernen-win.cfg";
#else
const std::string kRemovalScript = "entfernen.cfg";
#endif

// What a road changes in the node: the products' files and the text configurations
// (FMail's own time stamp blanked), the registry, and where the applications stand.
std::map<std::string, std::string> road_state(const SampleNode& node) {
    std::map<std::string, std::string> state;
    for (const auto& [name, bytes] : node.snapshot())
        state[name] = without_time_stamps(name, bytes);
    state["QUILDAR.TXT"] = node.file("QUILDAR.TXT");
    std::string inbound;
    for (const auto& e : fs::recursive_directory_iterator(node.path() / "inbound"))
        inbound += e.path().lexically_relative(node.path()).generic_string() + "\n";
    state["inbound/"] = inbound;
    return state;
}

void expect_same(const std::map<std::string, std::string>& got,
                 const std::map<std::string, std::string>& want) {
    for (const auto& [name, bytes] : want) {
        ASSERT_TRUE(got.count(name)) << name;
        EXPECT_TRUE(got.at(name) == bytes) << name << " differs";
    }
}

// One file of the node made read-only for the road: the product it belongs to (or
// QUILDAR's own edit of a text configuration) fails.
struct Blocked {
    const char* file;
    const char* program;  // the start that fails, or "" for a text configuration
};

void PrintTo(const Blocked& b, std::ostream* os) {
    *os << b.file;
}

class HalfRoad : public SampleNodeTest, public testing::WithParamInterface<Blocked> {
  protected:
    // The road with every file writable but the blocked one: it ends with 1 and names
    // the two ways back.
    void break_road() {
        before_ = road_state(*this);
        support::set_mode(path() / GetParam().file, 0444);
        const support::RunResult r = quildar({"-m", "-c", "-pwd:GEHEIM1"});
        support::set_mode(path() / GetParam().file, 0644);
        ASSERT_EQ(r.exit_code, 1) << r.out << r.err;
        if (*GetParam().program) {
            EXPECT_NE(returned(file("quildar.log"), GetParam().program), std::optional<int>(0))
                << file("quildar.log");
        }
        EXPECT_NE(r.out.find("\n  Fertigstellen: quildar -weiter:5\n  Austragen: quildar -del:5 "
                             "-c -cfg:" +
                             kRemovalScript + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(fs::exists(path() / "quildar-5.offen"));
        // the application waits until the point stands
        EXPECT_TRUE(fs::exists(path() / "inbound/antrag-beispiel.txt"));
    }
    std::map<std::string, std::string> before_;
};

TEST_P(HalfRoad, IsFinishedToWhatACleanRoadGives) {
    SampleNode clean;
    const support::RunResult road = clean.quildar({"-m", "-c", "-pwd:GEHEIM1"});
    ASSERT_EQ(road.exit_code, 0) << road.out;
    break_road();

    const support::RunResult finished = quildar({"-weiter:5"});
    EXPECT_EQ(finished.exit_code, 0) << finished.out << finished.err;
    expect_same(road_state(*this), road_state(clean));
    EXPECT_FALSE(fs::exists(path() / "quildar-5.offen"));

    const auto done = road_state(*this);
    EXPECT_EQ(quildar({"-weiter:5"}).exit_code, 8);
    expect_same(road_state(*this), done);
}

TEST_P(HalfRoad, IsTakenOffToWhatStoodBefore) {
    break_road();
    const support::RunResult removed = quildar({"-del:5", "-c", "-cfg:entfernen.cfg"});
    EXPECT_EQ(removed.exit_code, 0) << removed.out << removed.err;
    expect_same(road_state(*this), before_);
    EXPECT_FALSE(fs::exists(path() / "quildar-5.offen"));
    EXPECT_EQ(quildar({"-del:5", "-c", "-cfg:entfernen.cfg"}).exit_code, 5);
    expect_same(road_state(*this), before_);
}

const Blocked kEveryStore[] = {
    {"fd/PASSWORD.FD", "ZELM.EXE"},
    {"fmail/FMAIL.NOD", "ORVEL.EXE"},
    {"fastecho/FASTECHO.CFG", "MORVANE.EXE"},
    {"filescan/FILESCAN.CFG", "BRENNICK.EXE"},
    {"imail/NODES.DAT", kParloStart.c_str()},
    {"allfix/NODEFILE.FIX", "TAMBROOK.EXE"},
    {"binkd.cfg", ""},
    {"tosser.cfg", ""},
};
#ifdef _WIN32
// every start costs much under wine: one product and one text configuration stand for all
INSTANTIATE_TEST_SUITE_P(Stores, HalfRoad, testing::Values(kEveryStore[2], kEveryStore[7]));
#else
INSTANTIATE_TEST_SUITE_P(Stores, HalfRoad, testing::ValuesIn(kEveryStore));
#endif

class WayBack : public SampleNodeTest {};

// The default point 2:2448/1000.1 is every product's template: its removal fails before
// anything changes, and the next road still finds it.
TEST_F(WayBack, TheDefaultPointIsNeverTakenOff) {
    const auto before = road_state(*this);
    const support::RunResult r = quildar({"-del:1", "-c", "-cfg:entfernen.cfg"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    expect_same(road_state(*this), before);
    const std::string log = file("quildar.log");
    for (const char* program :
         {"ORVEL.EXE", "MORVANE.EXE", "BRENNICK.EXE", kParloStart.c_str(), "TAMBROOK.EXE"}) {
        const auto code = returned(log, program);
        EXPECT_TRUE(code && *code != 0) << program << "\n" << log;
    }
    EXPECT_EQ(returned(log, "ZELM.EXE"), std::nullopt) << log;
    const support::RunResult road = quildar({"-m", "-c"});
    EXPECT_EQ(road.exit_code, 0) << road.out;
    EXPECT_NE(road.out.find("Point-Nr.: 5\n"), std::string::npos) << road.out;
}

// A removal that one product stopped says so, and is run again to its end.
TEST_F(WayBack, ARemovalThatBrokeOffIsRunAgain) {
    const auto before = road_state(*this);
    ASSERT_EQ(quildar({"-m", "-c"}).exit_code, 0);
    support::set_mode(path() / "fastecho/FASTECHO.CFG", 0444);
    const support::RunResult half = quildar({"-del:5", "-c", "-cfg:entfernen.cfg"});
    support::set_mode(path() / "fastecho/FASTECHO.CFG", 0644);
    EXPECT_EQ(half.exit_code, 1) << half.out;
    EXPECT_NE(half.out.find("Point-Nr. 5 nicht ausgetragen: bleibt in QUILDAR.TXT."),
              std::string::npos)
        << half.out;
    EXPECT_NE(half.out.find("\n  Austragen: quildar -del:5 -c -cfg:" + kRemovalScript + "\n"),
              std::string::npos)
        << half.out;
    const support::RunResult removed = quildar({"-del:5", "-c", "-cfg:entfernen.cfg"});
    EXPECT_EQ(removed.exit_code, 0) << removed.out;
    EXPECT_NE(removed.out.find("Point-Nr. 5 ausgetragen: aus den Produkten und aus QUILDAR.TXT."),
              std::string::npos)
        << removed.out;
    auto now = road_state(*this);
    now["inbound/"] = before.at("inbound/");  // the application was filed away
    expect_same(now, before);
}

// A link block right in front of the marker, and one in a tosser configuration without a
// marker: the removal takes the point's own block and nothing of its neighbours.
TEST_F(WayBack, TheRemovalTakesOnlyThePointsOwnBlock) {
    const std::string tosser = file("tosser.cfg");
    const std::string marker = "# +++ QUILDAR-MARKE +++\n";
    const std::size_t at = tosser.find("\n\n" + marker);
    ASSERT_NE(at, std::string::npos);
    // (without a marker, the add script appends every line at the end, so the point asks
    // for no echo areas there)
    const struct {
        std::string tosser;
        const char* echomail;
    } variants[] = {
        {tosser.substr(0, at + 1) + tosser.substr(at + 2), "-n3:ja"},  // no empty line before it
        {tosser.substr(0, at + 2) + tosser.substr(at + 2 + marker.size()), "-n3:nein"},
    };
    for (const auto& [variant, echomail] : variants) {
        write("tosser.cfg", variant);
        const std::string registry = file("QUILDAR.TXT");
        ASSERT_EQ(quildar({"-c", "-n1:Eva Beispiel", echomail, "-n4:ZIP"}).exit_code, 0);
        ASSERT_NE(file("tosser.cfg"), variant);
        const support::RunResult r = quildar({"-del:5", "-c", "-cfg:entfernen.cfg"});
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(file("tosser.cfg"), variant);
        EXPECT_EQ(file("QUILDAR.TXT"), registry);
    }
}

// Control files that a road left behind: the rehearsal of the next one reads what the real
// run will write, ends as the real run ends, and leaves them as they were.
TEST_F(WayBack, ARehearsalReadsWhatTheRealRunWillWriteAndChangesNothing) {
    const std::string stale =
        "[point.ctl]\r\nPOINTNAME=Dieter Evers\r\nPOINTNUMBER=4\r\n"
        "PASSWORD=AQF313Q8\r\n";
    write("point.ctl", stale);
    write("morvane.ctl", "Pointnummer=2:2448/1000.4\r\n");
    const auto stamp = fs::last_write_time(path() / "point.ctl") - std::chrono::hours(1);
    fs::last_write_time(path() / "point.ctl", stamp);
    const auto before = road_state(*this);
    const support::RunResult r = quildar({"-m", "-c", "-scrn"});
    EXPECT_EQ(r.exit_code, 0) << r.out << file("quildar.log");
    expect_same(road_state(*this), before);
    EXPECT_EQ(file("point.ctl"), stale);
    EXPECT_EQ(fs::last_write_time(path() / "point.ctl"), stamp);
    EXPECT_EQ(file("morvane.ctl"), "Pointnummer=2:2448/1000.4\r\n");
    EXPECT_FALSE(fs::exists(path() / "point.ctl.quildar-alt"));
}

#ifndef _WIN32
// QUILDAR killed in the middle of the road, after the second companion (MORVANE, the third,
// waits for a FastEcho busy flag): finishing gives what a clean road gives.
TEST_F(WayBack, ARoadKilledHalfWayIsFinished) {
    SampleNode clean;
    ASSERT_EQ(clean.quildar({"-m", "-c", "-pwd:GEHEIM1"}).exit_code, 0);
    write("fastecho/febusy.1", "");
    const std::string quildar_exe = support::program("quildar").string();
    std::thread road([&] {
        support::RunOptions o = quildar_options(path());
        support::run(
            "/bin/sh",
            {"-c", "setsid '" + quildar_exe + "' -m -c -pwd:GEHEIM1 & echo $! > road.pid; wait"},
            o);
    });
    bool waiting = false;
    for (int i = 0; i < 600 && !waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        waiting = fs::exists(path() / "quildar.log") &&
                  file("quildar.log").find("Starte MORVANE.EXE") != std::string::npos &&
                  fs::exists(path() / "road.pid");
    }
    ASSERT_TRUE(waiting) << (fs::exists(path() / "quildar.log") ? file("quildar.log") : "");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const pid_t pid = std::stoi(file("road.pid"));
    ::kill(-pid, SIGKILL);
    road.join();
    fs::remove(path() / "fastecho/febusy.1");
    fs::remove(path() / "road.pid");
    EXPECT_EQ(returned(file("quildar.log"), "ORVEL.EXE"), std::optional<int>(0));
    EXPECT_TRUE(fs::exists(path() / "quildar-5.offen"));

    const support::RunResult finished = quildar({"-weiter:5"});
    EXPECT_EQ(finished.exit_code, 0) << finished.out << file("quildar.log");
    expect_same(road_state(*this), road_state(clean));
    EXPECT_EQ(quildar({"-weiter:5"}).exit_code, 8);
}
#endif

}  // namespace
}  // namespace e2e
