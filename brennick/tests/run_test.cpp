// End-to-end runs of the built program on FILESCAN.CFG fixtures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "fixture.h"
#include "tests/support/support.h"

namespace {

using fixture::Addr;
using support::Bytes;

constexpr const char* kControl = "brennick.cfg";
constexpr const char* kCfgPath = "fs\\FILESCAN.CFG";  // as the control file gives it

struct Values {
    std::string name = "New Link";
    std::string password = "secret";
    std::string new_address = "2:240/5.17";
    std::string default_address = "2:240/1";
};

std::string control_text(const Values& v) {
    return "; BRENNICK control file\r\n"
           "FileScan.CFG=" +
           std::string(kCfgPath) +
           "\r\n"
           "Pointnummer=" +
           v.new_address +
           "\r\n"
           "Default_Point=" +
           v.default_address +
           "\r\n"
           "Name=" +
           v.name +
           "\r\n"
           "Passwort=" +
           v.password + "\r\n";
}

support::RunResult run_in(const support::TempDir& dir, std::vector<std::string> args = {kControl}) {
    support::RunOptions o;
    o.cwd = dir.path();
    return support::run(support::program("brennick"), args, o);
}

// The console text behind the two banner lines.
std::string after_banner(const std::string& out) {
    std::size_t first = out.find('\n');
    if (first == std::string::npos) return {};
    std::size_t second = out.find('\n', first + 1);
    return second == std::string::npos ? std::string() : out.substr(second);
}

const Addr kDefault{2, 240, 1, 0};

fixture::Config sample(std::uint16_t revision) {
    fixture::Config c;
    c.revision = revision;
    fixture::Link a{"First", "pw1", {2, 240, 9, 0}, {"x", "yy"}, {{2, 240, 9, 0}}, 30};
    fixture::Link d{"Default Link", "dpw", kDefault, {std::string(200, 'd')}, {kDefault}, 50};
    fixture::Link b{"Last", "pw3", {2, 240, 8, 0}, {}, {{2, 240, 8, 0}}, 70};
    c.links = {a, d, b};
    return c;
}

// A node directory with the control file, FILESCAN.CFG and filescan.res.
void lay_out(const support::TempDir& dir, const Values& v, const std::string& cfg) {
    dir.write(kControl, control_text(v));
    dir.write("fs/FILESCAN.CFG", cfg);
    dir.write("fs/FILESCAN.RES", "");
}

TEST(BrennickRun, WithoutArgumentShowsUsage) {
    support::TempDir dir;
    support::RunResult r = run_in(dir, {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("Brennick v2.01"), std::string::npos);
    EXPECT_EQ(after_banner(r.out),
              "\nCall: C:\\>BRENNICK <Brennick.Cfg>"
              "\n      <Brennick.Cfg> = name of config file, can contain path."
              "\n      The file format is described in the example configuration.\n");
}

TEST(BrennickRun, MissingControlFile) {
    support::TempDir dir;
    support::RunResult r = run_in(dir, {"nothere.cfg"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(after_banner(r.out), "\nCannot find Brennick config file 'nothere.cfg'.\n");
}

// Adds a link to a 1.58 configuration: everything before the link list and the tail stay
// byte for byte, the count rises by one, the new link follows the last one.
TEST(BrennickRun, AddsLinkTo158) {
    const fixture::Config c = sample(0x0158);
    const fixture::Built b = fixture::build(c);
    Values v;
    v.name = std::string(30, 'N') + "ABCDEFGHIJ";  // 40 characters
    v.password = "0123456789";
    support::TempDir dir;
    lay_out(dir, v, b.file());

    support::RunResult r = run_in(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(after_banner(r.out), "\nProcessing fs\\FILESCAN.CFG, adding...\n" + v.name +
                                       " (2:240/5.17), PW: **********"
                                       "\nProcessing FileScan 1.58 configuration."
                                       "\nCopying default link entry..."
                                       "\n- Name: 'Default Link' => '" +
                                       v.name +
                                       "'"
                                       "\n- Default-Password: '***' => '**********'"
                                       "\n\nOk.\nNew link added.\n");

    const std::string expected =
        b.head + Bytes().u16(4).str() + b.links +
        fixture::new_link_bytes(c, c.links[1], v.name, v.password, {2, 240, 5, 17}) + b.tail;
    const std::string got = dir.read("fs/FILESCAN.CFG");
    EXPECT_TRUE(got == expected) << "sizes " << got.size() << " / " << expected.size();
    EXPECT_TRUE(dir.read("fs/brennick.bak") == b.file());
    EXPECT_FALSE(dir.exists("fs/brennick.$$$"));
    // the name is cut to 35 characters, the password to 8, as counted strings
    const std::size_t at = expected.size() - b.tail.size() - 2 - 429;
    EXPECT_EQ(got[at], 35);
    EXPECT_EQ(got.substr(at + 1, 35), v.name.substr(0, 35));
    EXPECT_EQ(got[at + 308], 8);
    EXPECT_EQ(got.substr(at + 309, 8), "01234567");
}

// In 1.60 a link's address is the last entry of its address list; a link without one never
// matches. The last match is the template; its record keeps its own address field.
TEST(BrennickRun, AddsLinkTo160WithTheLastMatchAsTemplate) {
    fixture::Config c;
    c.revision = 0x0160;
    c.entries86 = 200;  // 17,200 bytes
    c.entries91 = 100;  // 9,100 bytes
    fixture::Link earlier_default_first{"A", "a", kDefault, {"s"}, {kDefault, {2, 240, 9, 0}}, 10};
    fixture::Link first_match{"B", "bpw", {1, 1, 1, 1}, {"t", "uu"}, {{2, 240, 9, 0}, kDefault},
                              20};
    fixture::Link no_addresses{"C", "c", kDefault, {}, {}, 30};
    fixture::Link second_match{"Second",   "secpw", {9, 9, 9, 9}, {std::string(200, 'z')},
                               {kDefault}, 40};
    c.links = {earlier_default_first, first_match, no_addresses, second_match};
    const fixture::Built b = fixture::build(c);
    Values v;
    v.new_address = "2:240/5";
    support::TempDir dir;
    lay_out(dir, v, b.file());

    support::RunResult r = run_in(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(after_banner(r.out),
              "\nProcessing fs\\FILESCAN.CFG, adding...\nNew Link (2:240/5.0), PW: ******"
              "\nProcessing FileScan 1.60 configuration."
              "\nCopying default link entry..."
              "\nCopying default link entry..."
              "\n- Name: 'Second' => 'New Link'"
              "\n- Default-Password: '*****' => '******'"
              "\n\nOk.\nNew link added.\n");
    const std::string expected =
        b.head + Bytes().u16(5).str() + b.links +
        fixture::new_link_bytes(c, second_match, v.name, v.password, {2, 240, 5, 0}) + b.tail;
    EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == expected);
    EXPECT_TRUE(dir.read("fs/brennick.bak") == b.file());
    EXPECT_FALSE(dir.exists("fs/brennick.$$$"));
}

struct Refusal {
    const char* what;
    int code;
    std::string message;  // the console text ends with it (and a line feed), or holds it
    std::function<void(const support::TempDir&)> setup;
    bool leaves_dir_at_temp = false;
};

TEST(BrennickRun, RefusalsLeaveTheConfigurationAsItWas) {
    const std::string good158 = fixture::build(sample(0x0158)).file();
    const std::string good160 = fixture::build(sample(0x0160)).file();
    auto with = [](Values v, std::string cfg) {
        return [v, cfg](const support::TempDir& d) { lay_out(d, v, cfg); };
    };
    Values no_name, no_password, bad_new, bad_default, unknown_default;
    no_name.name = "";
    no_name.password = "";
    no_password.password = "";
    bad_new.new_address = "2:240";
    bad_default.default_address = "0:240/1";
    unknown_default.default_address = "2:240/99";
    fixture::Built full160 = fixture::build(sample(0x0160));
    full160.count = 0xFFFF;
    const fixture::Built b158 = fixture::build(sample(0x0158));

    const Refusal cases[] = {
        {"no filescan.res", 255,
         "\n\nFILESCAN.RES could not be found. The file must exist in the same"
         "\ndirectory as FILESCAN.CFG (fs\\filescan.res).\nProgram aborted.",
         [](const support::TempDir& d) { d.write(kControl, control_text(Values())); }},
        {"no configuration", 3, "\nFileScan config 'fs\\FILESCAN.CFG' not found!",
         [](const support::TempDir& d) {
             d.write(kControl, control_text(Values()));
             d.write("fs/filescan.res", "");
         }},
        {"no name", 4, "\nNo name specified in 'brennick.cfg' (NAME=).", with(no_name, good158)},
        {"no password", 5, "\nNo password specified in 'brennick.cfg' (PASSWORT=).",
         with(no_password, good158)},
        {"new address incomplete", 6,
         "\nThe new link's address has not been configured in 'brennick.cfg' "
         "(POINTNUMMER=z:n/n.p).",
         with(bad_new, good158)},
        {"default address incomplete", 7,
         "\nNo default link entry specified in 'brennick.cfg' (DEFAULT_POINT=z:n/n.p).",
         with(bad_default, good158)},
        {"unknown revision", 8,
         "\nInvalid revision 345 of FileScan configuration.\nFileScan 1.58 or 1.60 is needed!",
         with(Values(), Bytes().u16(0x0159).str() + good158.substr(2))},
        {"default entry missing", 9, "\nDefault entry 2:240/99.0 could not be found.",
         with(unknown_default, good160)},
        {"empty configuration", 11,
         "\nFileScan config 'fs\\FILESCAN.CFG' ends early, inside the revision. "
         "It is left unchanged.",
         with(Values(), "")},
        {"ends inside a link", 11,
         "\nFileScan config 'fs\\FILESCAN.CFG' ends early, inside the link list (at byte " +
             std::to_string(b158.head.size() + 2 + 429 + 100) + "). It is left unchanged.",
         with(Values(), b158.file().substr(0, b158.head.size() + 2 + 429 + 100))},
        {"tail one byte short", 11, "ends early, inside the tail",
         with(Values(), good158.substr(0, good158.size() - 1))},
        {"link list full", 12,
         "\nThe link list of FileScan config 'fs\\FILESCAN.CFG' is full. It is left unchanged.",
         with(Values(), full160.file())},
        {"temporary file blocked", 10, "\nCannot create temp file 'fs\\brennick.$$$'!",
         [&](const support::TempDir& d) {
             lay_out(d, Values(), good158);
             d.write("fs/brennick.$$$/x", "");
         },
         true},
    };
    for (const Refusal& k : cases) {
        SCOPED_TRACE(k.what);
        support::TempDir dir;
        k.setup(dir);
        const bool had_cfg = dir.exists("fs/FILESCAN.CFG");
        const std::string before = had_cfg ? dir.read("fs/FILESCAN.CFG") : "";
        support::RunResult r = run_in(dir);
        EXPECT_EQ(r.exit_code, k.code) << r.out;
        if (k.message[0] == '\n') {
            EXPECT_TRUE(r.out.ends_with(k.message + "\n")) << r.out;
        } else {
            EXPECT_NE(r.out.find(k.message), std::string::npos) << r.out;
        }
        EXPECT_EQ(r.out.find("Ok."), std::string::npos);
        if (had_cfg) {
            EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == before);
        }
        EXPECT_FALSE(dir.exists("fs/brennick.bak"));
        if (!k.leaves_dir_at_temp) {
            EXPECT_FALSE(dir.exists("fs/brennick.$$$"));
        }
    }
}

// A backup that cannot be made stops the replacement: the configuration stays, the
// temporary file goes.
TEST(BrennickRun, FailedReplacementEndsWith13) {
    const std::string cfg = fixture::build(sample(0x0158)).file();
    support::TempDir dir;
    lay_out(dir, Values(), cfg);
    dir.write("fs/brennick.bak/keep", "x");
    support::RunResult r = run_in(dir);
    EXPECT_EQ(r.exit_code, 13) << r.out;
    EXPECT_NE(r.out.find("\nFileScan config 'fs\\FILESCAN.CFG' could not be replaced ("),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Ok."), std::string::npos);
    EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == cfg);
    EXPECT_FALSE(dir.exists("fs/brennick.$$$"));
}

// Holds filescan.res the way a running FileScan does, for `ms` milliseconds.
std::thread hold_resource(const support::TempDir& dir, int ms) {
    int fd = ::open((dir / "fs/FILESCAN.RES").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    return std::thread([fd, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::close(fd);
    });
}

TEST(BrennickRun, WaitsWhileFileScanHoldsItsResourceFile) {
    const fixture::Config c = sample(0x0160);
    support::TempDir dir;
    lay_out(dir, Values(), fixture::build(c).file());
    std::thread holder = hold_resource(dir, 1000);
    support::RunResult r = run_in(dir);
    holder.join();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::string wait = "\nFileScan is currently active... Waiting 3 seconds...";
    const std::size_t at = r.out.find(wait);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(wait, at + 1), std::string::npos) << "waited more than once";
    // the configuration is read only after the wait
    EXPECT_LT(at, r.out.find("\nProcessing "));
}

// Two runs at the same time for two links: both links end up in the file.
TEST(BrennickRun, TwoRunsAtOnceBothAddTheirLink) {
    const fixture::Config c = sample(0x0158);
    const fixture::Built b = fixture::build(c);
    support::TempDir dir;
    lay_out(dir, Values(), b.file());
    Values second;
    second.name = "Other Link";
    second.new_address = "2:240/5.18";
    dir.write("second.cfg", control_text(second));

    // both runs find FileScan active, so they go on at about the same moment
    std::thread holder = hold_resource(dir, 500);
    support::RunResult r1, r2;
    std::thread t1([&] { r1 = run_in(dir, {kControl}); });
    std::thread t2([&] { r2 = run_in(dir, {"second.cfg"}); });
    t1.join();
    t2.join();
    holder.join();
    ASSERT_EQ(r1.exit_code, 0) << r1.out;
    ASSERT_EQ(r2.exit_code, 0) << r2.out;

    const std::string got = dir.read("fs/FILESCAN.CFG");
    ASSERT_EQ(got.size(), b.file().size() + 2 * (429 + 2));
    EXPECT_EQ(support::get_u16(got, b.head.size()), 5);
    const std::string link1 =
        fixture::new_link_bytes(c, c.links[1], "New Link", "secret", {2, 240, 5, 17});
    const std::string link2 =
        fixture::new_link_bytes(c, c.links[1], "Other Link", "secret", {2, 240, 5, 18});
    const std::string added = got.substr(b.head.size() + 2 + b.links.size(), 2 * link1.size());
    EXPECT_TRUE(added == link1 + link2 || added == link2 + link1);
    EXPECT_TRUE(got.ends_with(b.tail));
}

}  // namespace
