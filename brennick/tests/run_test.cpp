// End-to-end runs of the built program on FILESCAN.CFG fixtures.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "configs.h"
#include "platform/file.h"
#include "tests/support/fault.h"
#include "tests/support/support.h"

namespace {

using support::Bytes;
namespace filescan = fixtures::filescan;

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

support::RunResult run_in(const support::TempDir& dir, std::vector<std::string> args = {kControl},
                          std::vector<std::pair<std::string, std::string>> env = {}) {
    support::RunOptions o;
    o.cwd = dir.path();
    o.env = std::move(env);
    o.unset_env = {"QUILDAR_DRYRUN", "QUILDAR_IDEMPOTENT"};
    return support::run(support::program("brennick"), args, o);
}

// The full path of a file in the node directory, as the program names it in its messages.
std::string at(const support::TempDir& dir, std::string_view name) {
    std::string path = std::filesystem::canonical(dir.path()).string() + "/" + std::string(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return support::native(path);  // on Windows with "\\" again, as the program writes it
}

// "@/" in an expected text stands for the node directory's full path (the name behind it
// written as the program writes names).
std::string in_node(const support::TempDir& dir, std::string text) {
    for (std::size_t i = text.find("@/"); i != std::string::npos; i = text.find("@/", i)) {
        const std::size_t end = text.find_first_of(" ')\n", i + 2);
        const std::string name = text.substr(i + 2, end == std::string::npos ? end : end - i - 2);
        const std::string full = at(dir, name);
        text.replace(i, 2 + name.size(), full);
        i += full.size();
    }
    return text;
}

// The console text behind the two banner lines.
std::string after_banner(const std::string& out) {
    std::size_t first = out.find('\n');
    if (first == std::string::npos) return {};
    std::size_t second = out.find('\n', first + 1);
    return second == std::string::npos ? std::string() : out.substr(second);
}

const fixtures::Address kDefault{2, 240, 1, 0};

filescan::Config sample(std::uint16_t revision) {
    filescan::Config c = brennick_test::config(revision);
    filescan::Link a =
        brennick_test::link("First", "pw1", {2, 240, 9, 0}, {"x", "yy"}, {{2, 240, 9, 0}}, 30);
    filescan::Link d = brennick_test::link("Default Link", "dpw", kDefault, {std::string(200, 'd')},
                                           {kDefault}, 50);
    filescan::Link b = brennick_test::link("Last", "pw3", {2, 240, 8, 0}, {}, {{2, 240, 8, 0}}, 70);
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
              "\n      The file format is described in the example configuration."
              "\n      Options before it:"
              "\n      --remove   remove the link with the address Pointnummer= instead"
              "\n      --dry-run  check and show everything, change nothing (so does "
              "QUILDAR_DRYRUN=1)"
              "\n      --help, --version\n");
}

TEST(BrennickRun, MissingControlFile) {
    support::TempDir dir;
    support::RunResult r = run_in(dir, {"nothere.cfg"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(after_banner(r.out),
              "\nCannot find Brennick config file '" + at(dir, "nothere.cfg") + "'.\n");
}

// Adds a link to a 1.58 configuration: everything before the link list and the tail stay
// byte for byte, the count rises by one, the new link follows the last one.
TEST(BrennickRun, AddsLinkTo158) {
    const filescan::Config c = sample(0x0158);
    const filescan::Built b = filescan::parts(c);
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
        brennick_test::new_link_bytes(c, c.links[1], v.name, v.password, {2, 240, 5, 17}) + b.tail;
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
    filescan::Config c = brennick_test::config(filescan::k160);
    c.entries86 = 200;  // 17,200 bytes
    c.entries91 = 100;  // 9,100 bytes
    filescan::Link earlier_default_first =
        brennick_test::link("A", "a", kDefault, {"s"}, {kDefault, {2, 240, 9, 0}}, 10);
    filescan::Link first_match =
        brennick_test::link("B", "bpw", {1, 1, 1, 1}, {"t", "uu"}, {{2, 240, 9, 0}, kDefault}, 20);
    filescan::Link no_addresses = brennick_test::link("C", "c", kDefault, {}, {}, 30);
    filescan::Link second_match = brennick_test::link("Second", "secpw", {9, 9, 9, 9},
                                                      {std::string(200, 'z')}, {kDefault}, 40);
    c.links = {earlier_default_first, first_match, no_addresses, second_match};
    const filescan::Built b = filescan::parts(c);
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
        brennick_test::new_link_bytes(c, second_match, v.name, v.password, {2, 240, 5, 0}) + b.tail;
    const std::string got = dir.read("fs/FILESCAN.CFG");
    EXPECT_TRUE(got == expected);
    // the new link's fields at their offsets: counted texts with NULs behind them, the
    // template's own address field, no counted strings, the new address as the one entry
    const std::size_t at = b.head.size() + 2 + b.links.size();
    EXPECT_EQ(got.substr(at, 36), "\x08New Link" + std::string(27, '\0'));
    EXPECT_EQ(got.substr(at + 36, 8), fixtures::address_bytes({9, 9, 9, 9}));
    EXPECT_EQ(got.substr(at + 308, 9), "\x06secret" + std::string(2, '\0'));
    EXPECT_EQ(got.substr(at + 317, 60),
              "\x19"
              "Created by Brennick v2.01" +
                  std::string(34, '\0'));
    EXPECT_EQ(support::get_u16(got, at + 429), 0);
    EXPECT_EQ(support::get_u16(got, at + 431), 1);
    EXPECT_EQ(got.substr(at + 433, 8), fixtures::address_bytes({2, 240, 5, 0}));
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
    const std::string good158 = filescan::parts(sample(0x0158)).file();
    const std::string good160 = filescan::parts(sample(0x0160)).file();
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
    filescan::Built full160 = filescan::parts(sample(0x0160));
    full160.count = 0xFFFF;
    const filescan::Built b158 = filescan::parts(sample(0x0158));

    const Refusal cases[] = {
        {"no filescan.res", 255,
         "\n\nFILESCAN.RES could not be found. The file must exist in the same"
         "\ndirectory as FILESCAN.CFG (@/fs/filescan.res).\nProgram aborted.",
         [](const support::TempDir& d) { d.write(kControl, control_text(Values())); }},
        {"no configuration", 3, "\nFileScan config '@/fs/FILESCAN.CFG' not found!",
         [](const support::TempDir& d) {
             d.write(kControl, control_text(Values()));
             d.write("fs/filescan.res", "");
         }},
        {"no name", 4, "\nNo name specified in '@/brennick.cfg' (NAME=).", with(no_name, good158)},
        {"no password", 5, "\nNo password specified in '@/brennick.cfg' (PASSWORT=).",
         with(no_password, good158)},
        {"new address incomplete", 6,
         "\nThe new link's address has not been configured in '@/brennick.cfg' "
         "(POINTNUMMER=z:n/n.p).",
         with(bad_new, good158)},
        {"default address incomplete", 7,
         "\nNo default link entry specified in '@/brennick.cfg' (DEFAULT_POINT=z:n/n.p).",
         with(bad_default, good158)},
        {"unknown revision", 8,
         "\nInvalid revision 345 of FileScan configuration.\nFileScan 1.58 or 1.60 is needed!",
         with(Values(), Bytes().u16(0x0159).str() + good158.substr(2))},
        {"default entry missing", 9, "\nDefault entry 2:240/99.0 could not be found.",
         with(unknown_default, good160)},
        {"empty configuration", 11,
         "\nFileScan config '@/fs/FILESCAN.CFG' ends early, inside the revision. "
         "It is left unchanged.",
         with(Values(), "")},
        {"ends inside a link", 11,
         "\nFileScan config '@/fs/FILESCAN.CFG' ends early, inside the link list (at byte " +
             std::to_string(b158.head.size() + 2 + 429 + 100) + "). It is left unchanged.",
         with(Values(), b158.file().substr(0, b158.head.size() + 2 + 429 + 100))},
        {"tail one byte short", 11, "ends early, inside the tail",
         with(Values(), good158.substr(0, good158.size() - 1))},
        {"link list full", 12,
         "\nThe link list of FileScan config '@/fs/FILESCAN.CFG' is full. It is left unchanged.",
         with(Values(), full160.file())},
        {"temporary file blocked", 10, "Cannot write temp file '@/fs/brennick.$$$' (",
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
        const std::string message = in_node(dir, k.message);
        if (message[0] == '\n') {
            EXPECT_TRUE(r.out.ends_with(message + "\n")) << r.out;
        } else {
            EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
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
    const std::string cfg = filescan::parts(sample(0x0158)).file();
    support::TempDir dir;
    lay_out(dir, Values(), cfg);
    dir.write("fs/brennick.bak/keep", "x");
    support::RunResult r = run_in(dir);
    EXPECT_EQ(r.exit_code, 13) << r.out;
    EXPECT_NE(r.out.find("\nFileScan config '" + at(dir, "fs/FILESCAN.CFG") +
                         "' could not be replaced ("),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Ok."), std::string::npos);
    EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == cfg);
    EXPECT_FALSE(dir.exists("fs/brennick.$$$"));
}

// Holds filescan.res the way a running FileScan does (open and locked).
platform::File hold_resource_file(const support::TempDir& dir) {
    platform::File f;
    EXPECT_TRUE(
        platform::File::open((dir / "fs/FILESCAN.RES").string(), platform::kReadWrite, &f).ok());
    EXPECT_TRUE(f.lock(platform::Lock::Exclusive, false).ok());
    return f;
}

// Holds filescan.res the way a running FileScan does, for `ms` milliseconds.
std::thread hold_resource(const support::TempDir& dir, int ms) {
    return std::thread([f = hold_resource_file(dir), ms]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        (void)f.close();
    });
}

TEST(BrennickRun, WaitsWhileFileScanHoldsItsResourceFile) {
    const filescan::Config c = sample(0x0160);
    support::TempDir dir;
    lay_out(dir, Values(), filescan::parts(c).file());
    std::thread holder = hold_resource(dir, 1000);
    support::RunResult r = run_in(dir);
    holder.join();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // the wait names the file FileScan holds
    const std::string wait = "\nFileScan is currently active (it holds '" +
                             at(dir, "fs/filescan.res") + "')... Waiting 3 seconds...";
    const std::size_t at = r.out.find(wait);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(wait, at + 1), std::string::npos) << "waited more than once";
    // the configuration is read only after the wait
    EXPECT_LT(at, r.out.find("\nProcessing "));
}

// Two runs at the same time for two links: both links end up in the file.
TEST(BrennickRun, TwoRunsAtOnceBothAddTheirLink) {
    const filescan::Config c = sample(0x0158);
    const filescan::Built b = filescan::parts(c);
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
        brennick_test::new_link_bytes(c, c.links[1], "New Link", "secret", {2, 240, 5, 17});
    const std::string link2 =
        brennick_test::new_link_bytes(c, c.links[1], "Other Link", "secret", {2, 240, 5, 18});
    const std::string added = got.substr(b.head.size() + 2 + b.links.size(), 2 * link1.size());
    EXPECT_TRUE(added == link1 + link2 || added == link2 + link1);
    EXPECT_TRUE(got.ends_with(b.tail));
}

// ---- every file of the node, to tell that a run changed nothing ----------------------------

// Each name under the node directory with its type, mode, inode, time stamp and bytes (or a
// link's target): a file replaced by a new one, or written to, shows.
std::map<std::string, std::string> snapshot(const support::TempDir& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path())) {
#ifdef _WIN32
        // Windows: the type, the permissions and the time stamp (a file replaced by a new one
        // shows by its stamp), and the bytes
        const fs::file_status st = fs::symlink_status(e.path());
        std::string what = std::to_string(static_cast<int>(st.type())) + " " +
                           std::to_string(static_cast<unsigned>(st.permissions())) + " " +
                           std::to_string(fs::last_write_time(e.path()).time_since_epoch().count());
        if (fs::is_regular_file(st)) what += " " + support::read_file(e.path());
        files[fs::relative(e.path(), dir.path()).string()] = what;
        continue;
#else
        struct stat st;
        EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode)) what += " " + support::read_file(e.path());
        if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(e.path()).string();
        files[fs::relative(e.path(), dir.path()).string()] = what;
#endif
    }
    return files;
}

const std::string kRemoveControl = "FileScan.CFG=fs\\FILESCAN.CFG\r\nPointnummer=2:240/5.17\r\n";

// Whatever stands at BRENNICK's own names (the temporary file, the backup, the lock file of
// older versions) is never written through: a link to another file, to the configuration
// itself, a dangling link, a hard link to another file.
TEST(BrennickRun, NothingIsWrittenThroughWhatStandsAtItsOwnNames) {
    namespace fs = std::filesystem;
    const filescan::Config c = sample(0x0158);
    const filescan::Built b = filescan::parts(c);
    const std::string added =
        b.head + Bytes().u16(4).str() + b.links +
        brennick_test::new_link_bytes(c, c.links[1], "New Link", "secret", {2, 240, 5, 17}) +
        b.tail;
    enum class Plant { ToVictim, ToConfig, Dangling, HardLinkToVictim };
    for (const char* name : {"brennick.$$$", "brennick.bak", "brennick.lck"}) {
        for (Plant plant :
             {Plant::ToVictim, Plant::ToConfig, Plant::Dangling, Plant::HardLinkToVictim}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(static_cast<int>(plant)));
            support::TempDir dir;
            lay_out(dir, Values(), b.file());
            dir.write("victim", "the victim's bytes");
            fs::permissions(dir / "victim", fs::perms(0600));
            const fs::perms victim_mode = fs::status(dir / "victim").permissions();
            const fs::path planted = dir / "fs" / name;
#ifdef _WIN32
            // a symbolic link needs a right of its own on Windows: the hard link stands for
            // the planted names there
            if (plant != Plant::HardLinkToVictim) continue;
#endif
            switch (plant) {
                case Plant::ToVictim:
                    fs::create_symlink(dir / "victim", planted);
                    break;
                case Plant::ToConfig:
                    fs::create_symlink(dir / "fs/FILESCAN.CFG", planted);
                    break;
                case Plant::Dangling:
                    fs::create_symlink(dir / "nowhere", planted);
                    break;
                case Plant::HardLinkToVictim:
                    fs::create_hard_link(dir / "victim", planted);
                    break;
            }
            support::RunResult r = run_in(dir);
            ASSERT_EQ(r.exit_code, 0) << r.out;
            EXPECT_EQ(dir.read("victim"), "the victim's bytes");
            EXPECT_EQ(fs::status(dir / "victim").permissions(), victim_mode);
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere")));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "fs/FILESCAN.CFG")));
            EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == added);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "fs/brennick.bak")));
            EXPECT_TRUE(dir.read("fs/brennick.bak") == b.file());
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "fs/brennick.$$$")));
        }
    }
}

// A FILESCAN.CFG that is a symbolic link to a file on another file system: the new file is
// written beside the real one and renamed there; the link stays a link, the backup lies
// beside the link (a copy, since no hard link reaches across).
TEST(BrennickRun, AConfigurationBehindALinkToAnotherFileSystem) {
    namespace fs = std::filesystem;
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and /dev/shm are POSIX's";
#endif
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm on this machine";
    support::set_env("TMPDIR", "/dev/shm");
    support::TempDir other;
    support::set_env("TMPDIR", nullptr);
    const filescan::Config c = sample(0x0160);
    const filescan::Built b = filescan::parts(c);
    support::TempDir dir;
    lay_out(dir, Values(), "");
    fs::remove(dir / "fs/FILESCAN.CFG");
    other.write("FILESCAN.CFG", b.file());
    fs::permissions(other / "FILESCAN.CFG", fs::perms(0640));
    fs::create_symlink(other / "FILESCAN.CFG", dir / "fs/FILESCAN.CFG");

    support::RunResult r = run_in(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(fs::is_symlink(dir / "fs/FILESCAN.CFG"));
    const std::string added =
        b.head + Bytes().u16(4).str() + b.links +
        brennick_test::new_link_bytes(c, c.links[1], "New Link", "secret", {2, 240, 5, 17}) +
        b.tail;
    EXPECT_TRUE(other.read("FILESCAN.CFG") == added);
    EXPECT_EQ(fs::status(other / "FILESCAN.CFG").permissions(), fs::perms(0640));
    EXPECT_TRUE(dir.read("fs/brennick.bak") == b.file());
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "fs/brennick.$$$")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(other / "brennick.$$$")));
}

// A file-size limit that cuts the new file short is a write error like a full disk: the old
// file stays, the run ends with 10, and no signal ends it.
TEST(BrennickRun, AFileSizeLimitLeavesTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit of a process (sh's ulimit -f)";
#endif
    support::TempDir probe;
    // the shell's unit for "ulimit -f" (512 bytes for POSIX shells, 1024 for some)
    support::RunOptions po;
    po.cwd = probe.path();
    support::run("/bin/sh", {"-c", "ulimit -f 1; head -c 4096 /dev/zero > f 2>/dev/null"}, po);
    const std::size_t unit = std::filesystem::file_size(probe / "f");
    ASSERT_TRUE(unit == 512 || unit == 1024) << unit;

    filescan::Config c = sample(0x0158);
    const std::size_t bare = filescan::parts(c).file().size() - 5001;
    // the old file ends 100 bytes below a block boundary; the limit is that boundary, so
    // the new file (431 bytes longer) cannot be written whole
    std::size_t size = 5001 + bare;
    size += (unit - 100 - size % unit + unit) % unit;
    c.tail = size - bare;
    const std::string old = filescan::parts(c).file();
    ASSERT_EQ(old.size() % unit, unit - 100);
    const std::size_t blocks = old.size() / unit + 1;

    support::TempDir dir;
    lay_out(dir, Values(), old);
    support::RunOptions o;
    o.cwd = dir.path();
    o.unset_env = {"QUILDAR_DRYRUN", "QUILDAR_IDEMPOTENT"};
    support::RunResult r =
        support::run("/bin/sh",
                     {"-c", "ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"",
                      support::program("brennick").string(), kControl},
                     o);
    EXPECT_EQ(r.exit_code, 10) << r.out << r.err;
    EXPECT_NE(r.out.find("\nCannot write temp file '" + at(dir, "fs/brennick.$$$") + "' ("),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == old);
    EXPECT_FALSE(dir.exists("fs/brennick.$$$"));
    EXPECT_FALSE(dir.exists("fs/brennick.bak"));
}

// A configuration without write permission is refused before anything is written, also for
// a user (root) who could write it anyway: FileScan's own platform would not write it.
TEST(BrennickRun, AReadOnlyConfigurationIsRefused) {
    support::TempDir dir;
    lay_out(dir, Values(), filescan::parts(sample(0x0160)).file());
    std::filesystem::permissions(dir / "fs/FILESCAN.CFG", std::filesystem::perms(0444));
    const auto before = snapshot(dir);
    support::RunResult r = run_in(dir);
    EXPECT_EQ(r.exit_code, 15) << r.out;
    EXPECT_NE(
        r.out.find("\nFileScan config '" + at(dir, "fs/FILESCAN.CFG") + "' may not be written"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(snapshot(dir), before);
}

// --remove takes out the link with the address Pointnummer= names; after an add, it gives
// back the old file byte for byte and keeps the file with the link as the backup. The
// count goes down with it. An address no link has ends with 14 and changes nothing.
TEST(BrennickRun, RemoveTakesTheAddedLinkOutAgain) {
    for (std::uint16_t revision : {std::uint16_t{0x0158}, std::uint16_t{0x0160}}) {
        SCOPED_TRACE(revision);
        const std::string old = filescan::parts(sample(revision)).file();
        support::TempDir dir;
        lay_out(dir, Values(), old);
        dir.write("remove.cfg", kRemoveControl);
        ASSERT_EQ(run_in(dir).exit_code, 0);
        const std::string added = dir.read("fs/FILESCAN.CFG");
        ASSERT_NE(added, old);

        support::RunResult r = run_in(dir, {"--remove", "remove.cfg"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(after_banner(r.out),
                  "\nProcessing fs\\FILESCAN.CFG, removing the link 2:240/5.17..."
                  "\nProcessing FileScan " +
                      std::string(revision == 0x0158 ? "1.58" : "1.60") +
                      " configuration."
                      "\nRemoving link entry..."
                      "\n- Name: 'New Link'"
                      "\n- Password: '******'"
                      "\n\nOk.\nLink removed.\n");
        EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == old);
        EXPECT_TRUE(dir.read("fs/brennick.bak") == added);
        EXPECT_FALSE(dir.exists("fs/brennick.$$$"));

        const auto before = snapshot(dir);
        r = run_in(dir, {"--remove", "remove.cfg"});
        EXPECT_EQ(r.exit_code, 14) << r.out;
        EXPECT_TRUE(r.out.ends_with("\nNo link has the address 2:240/5.17 in FileScan config '" +
                                    at(dir, "fs/FILESCAN.CFG") + "'. It is left unchanged.\n"))
            << r.out;
        EXPECT_EQ(snapshot(dir), before);
    }
}

// A dry run makes every check and shows the entry beside its template, ends with the code
// the real run would end with, and changes, creates and removes nothing.
TEST(BrennickRun, ADryRunChangesNothing) {
    const std::string good = filescan::parts(sample(0x0158)).file();
    Values unknown_default;
    unknown_default.default_address = "2:240/99";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        Values values;
        int code;
        std::string shows;  // the console text holds it
        bool filescan_active = false;
        bool read_only = false;
    };
    const std::string shown_entry =
        "\nCopying default link entry..."
        "\n- Name: 'Default Link' => 'New Link'"
        "\n- Default-Password: '***' => '******'"
        "\n- Address: 2:240/1.0 => 2:240/5.17"
        "\n\nDry run: FileScan config '@/fs/FILESCAN.CFG' is left unchanged."
        "\nThe new link would be added.\n";
    const Case cases[] = {
        {"option", {"--dry-run", kControl}, {}, Values(), 0, shown_entry},
        {"environment", {kControl}, {{"QUILDAR_DRYRUN", "1"}}, Values(), 0, shown_entry},
        {"removal",
         {"--remove", "--dry-run", "remove.cfg"},
         {},
         Values(),
         0,
         "\nRemoving link entry...\n- Name: 'Default Link'\n- Password: '***'"
         "\n\nDry run: FileScan config '@/fs/FILESCAN.CFG' is left unchanged."
         "\nThe link would be removed.\n"},
        {"no default entry",
         {"--dry-run", kControl},
         {},
         unknown_default,
         9,
         "\nDefault entry 2:240/99.0 could not be found.\n"},
        {"read-only", {"--dry-run", kControl}, {}, Values(), 15, "may not be written", false, true},
        {"FileScan at work",
         {"--dry-run", kControl},
         {},
         Values(),
         0,
         "\nFileScan is currently active (it holds '@/fs/filescan.res'). A real run would "
         "wait for it.",
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        support::TempDir dir;
        lay_out(dir, k.values, good);
        // the removal's case removes the template's address: Pointnummer= names it
        dir.write("remove.cfg", "FileScan.CFG=fs\\FILESCAN.CFG\r\nPointnummer=2:240/1\r\n");
        if (k.read_only)
            std::filesystem::permissions(dir / "fs/FILESCAN.CFG", std::filesystem::perms(0444));
        const auto before = snapshot(dir);
        platform::File holder;
        if (k.filescan_active) holder = hold_resource_file(dir);
        const auto start = std::chrono::steady_clock::now();
        support::RunResult r = run_in(dir, k.args, k.env);
        const auto took = std::chrono::steady_clock::now() - start;
        (void)holder.close();
        EXPECT_EQ(r.exit_code, k.code) << r.out;
        EXPECT_NE(r.out.find(in_node(dir, k.shows)), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Ok."), std::string::npos);
        EXPECT_LT(took, std::chrono::seconds(3)) << "a dry run never waits";
        EXPECT_EQ(snapshot(dir), before);
    }

    // "0" in the environment is no dry run
    support::TempDir dir;
    lay_out(dir, Values(), good);
    EXPECT_EQ(run_in(dir, {kControl}, {{"QUILDAR_DRYRUN", "0"}}).exit_code, 0);
    EXPECT_TRUE(dir.read("fs/brennick.bak") == good);
}

// --help and --version answer and write nothing; any other option is a usage error and is
// never taken for the control file's name; "--" ends the options.
TEST(BrennickRun, OptionsAreNeverTakenForTheControlFile) {
    const std::string cfg = filescan::parts(sample(0x0158)).file();
    struct Case {
        std::vector<std::string> args;
        int code;
        bool usage;  // the usage text is shown
        bool adds;   // the link is added (the control file "-h" was read)
    };
    const Case cases[] = {
        {{"--help"}, 0, true, false},   {{"--version"}, 0, false, false}, {{"-h"}, 1, true, false},
        {{"--remove"}, 1, true, false},  // options, but no control file
        {{"-x", "-h"}, 1, true, false}, {{"--", "-h"}, 0, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args[0] + (k.args.size() > 1 ? " " + k.args[1] : ""));
        support::TempDir dir;
        lay_out(dir, Values(), cfg);
        dir.write("-h", control_text(Values()));
        const auto before = snapshot(dir);
        support::RunResult r = run_in(dir, k.args);
        EXPECT_EQ(r.exit_code, k.code) << r.out;
        EXPECT_TRUE(r.out.starts_with("Brennick v2.01")) << r.out;
        EXPECT_TRUE(r.out.ends_with("\n"));
        EXPECT_EQ(r.out.find("--dry-run") != std::string::npos, k.usage) << r.out;
        EXPECT_EQ(r.err, "");
        if (k.adds) {
            EXPECT_NE(dir.read("fs/FILESCAN.CFG"), cfg);
        } else {
            EXPECT_EQ(snapshot(dir), before);
        }
        if (k.code == 1 && k.args[0] != "--remove") {
            EXPECT_NE(r.out.find("\nUnknown option '" + k.args[0] + "'."), std::string::npos);
        }
    }
}

// In a UTF-8 locale a name typed in UTF-8 reaches FILESCAN.CFG as code page 437; a
// character code page 437 cannot hold refuses the line, naming its key, and nothing changes.
TEST(BrennickRun, ANameTypedInUtf8) {
    const filescan::Config c = sample(0x0160);
    const filescan::Built b = filescan::parts(c);
    const std::vector<std::pair<std::string, std::string>> utf8 = {{"LANG", "C.UTF-8"},
                                                                   {"LC_ALL", "C.UTF-8"}};
    support::TempDir dir;
    Values v;
    v.name = "J\xC3\xB6rg M\xC3\xBCller";
    lay_out(dir, v, b.file());
    support::RunResult r = run_in(dir, {kControl}, utf8);
    ASSERT_EQ(r.exit_code, 0) << r.out;
#ifdef _WIN32
    // redirected output on Windows is the CP437 bytes, whatever the locale
    EXPECT_NE(r.out.find("- Name: 'Default Link' => 'J\x94rg M\x81ller'"), std::string::npos)
        << r.out;
#else
    EXPECT_NE(r.out.find("- Name: 'Default Link' => 'J\xC3\xB6rg M\xC3\xBCller'"),
              std::string::npos)
        << r.out;
#endif
    const std::string expected = b.head + Bytes().u16(4).str() + b.links +
                                 brennick_test::new_link_bytes(c, c.links[1], "J\x94rg M\x81ller",
                                                               "secret", {2, 240, 5, 17}) +
                                 b.tail;
    EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == expected);

    support::TempDir refused;
    v.name = "J\xC3\xB6rg \xE2\x98\x83";  // a snowman
    lay_out(refused, v, b.file());
    const auto before = snapshot(refused);
    r = run_in(refused, {kControl}, utf8);
    EXPECT_EQ(r.exit_code, 16) << r.out;
    EXPECT_NE(r.out.find("\nThe line 5 of '" + at(refused, kControl) +
                         "' (Name=) holds a character that code page 437 cannot hold"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(snapshot(refused), before);
}

// An applicant's value that fills the old 254-character piece cannot carry a key behind it:
// a town of 249 characters and "Default_Point=" in the name leave the configured template.
// A path too long for a piece is refused rather than cut to another file's name.
TEST(BrennickRun, AValueNeverBringsAKeyOfItsOwn) {
    const filescan::Config c = sample(0x0158);
    const filescan::Built b = filescan::parts(c);
    support::TempDir dir;
    Values v;
    const std::string town(249, 'T');
    v.name = town + "Default_Point=2:240/9";  // the link "First"
    lay_out(dir, v, b.file());
    support::RunResult r = run_in(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("\nWarning: line 5 of '" + at(dir, kControl) +
                         "' (Name=) is longer than 254 characters; its value ends there."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n- Name: 'Default Link' => '" + town + "'"), std::string::npos);
    const std::string expected =
        b.head + Bytes().u16(4).str() + b.links +
        brennick_test::new_link_bytes(c, c.links[1], town, "secret", {2, 240, 5, 17}) + b.tail;
    EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == expected);

    support::TempDir long_path;
    lay_out(long_path, Values(), b.file());
    long_path.write(kControl, "FileScan.CFG=" + std::string(250, 'x') + "\\FILESCAN.CFG\r\n" +
                                  control_text(Values()));
    const auto before = snapshot(long_path);
    r = run_in(long_path);
    EXPECT_EQ(r.exit_code, 16) << r.out;
    EXPECT_NE(r.out.find("\nThe line 1 of '" + at(long_path, kControl) +
                         "' (FileScan.CFG=) is longer than 254 characters"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(snapshot(long_path), before);
}

// The temporary file is readable by its owner only while it is written (it holds the
// passwords of every link); the new file gets the old file's mode only when it is put in
// place. A run killed while it writes leaves the old file, and the next run goes on.
TEST(BrennickRun, TheTemporaryFileIsTheOwnersAloneWhileItIsWritten) {
    namespace fs = std::filesystem;
    const filescan::Config c = sample(0x0158);
    const std::string old = filescan::parts(c).file();
    support::TempDir dir;
    support::RunOptions o;
    o.cwd = dir.path();
    o.unset_env = {"QUILDAR_DRYRUN", "QUILDAR_IDEMPOTENT"};
    // the run is killed at each of its writes in turn, until one finds the temporary file
    // begun (the console's writes come first)
    bool found = false;
    for (long at = 1; at <= 20 && !found; ++at) {
        lay_out(dir, Values(), old);
        fs::permissions(dir / "fs/FILESCAN.CFG", fs::perms(0644));
        support::RunResult r = support::run(support::program("brennick"), {kControl},
                                            support::with_fault(o, {at, "EIO", true}, "write"));
        ASSERT_NE(r.exit_code, 0) << r.out;
        found = dir.exists("fs/brennick.$$$");
    }
    ASSERT_TRUE(found);
    EXPECT_TRUE(support::owners_alone(dir / "fs/brennick.$$$"));
#ifndef _WIN32
    EXPECT_EQ(fs::status(dir / "fs/brennick.$$$").permissions(), fs::perms(0600));
#endif
    EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == old);

    support::RunResult r = run_in(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_FALSE(dir.exists("fs/brennick.$$$"));
    EXPECT_FALSE(support::owners_alone(dir / "fs/FILESCAN.CFG"));
#ifndef _WIN32
    EXPECT_EQ(fs::status(dir / "fs/FILESCAN.CFG").permissions(), fs::perms(0644));
#endif
    EXPECT_TRUE(dir.read("fs/brennick.bak") == old);
}

// ---- one link per address, and the steps QUILDAR repeats ----------------------------------

// An address never gets a second link: a second add of it is refused with 17, in a dry run
// too, and the configuration stays byte for byte (the first add's backup with it). The
// default link's own address is there from the start.
TEST(BrennickRun, AnAddressIsNeverGivenASecondLink) {
    for (std::uint16_t revision : {std::uint16_t{0x0158}, std::uint16_t{0x0160}}) {
        SCOPED_TRACE(revision);
        const std::string old = filescan::parts(sample(revision)).file();
        support::TempDir dir;
        lay_out(dir, Values(), old);
        ASSERT_EQ(run_in(dir).exit_code, 0);
        ASSERT_TRUE(dir.read("fs/brennick.bak") == old);
        Values the_default;
        the_default.new_address = "2:240/1";
        dir.write("default.cfg", control_text(the_default));
        const auto before = snapshot(dir);
        const struct {
            std::vector<std::string> args;
            std::string address;
        } cases[] = {
            {{kControl}, "2:240/5.17"},
            {{"--dry-run", kControl}, "2:240/5.17"},
            {{"default.cfg"}, "2:240/1.0"},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.args[0]);
            support::RunResult r = run_in(dir, k.args);
            EXPECT_EQ(r.exit_code, 17) << r.out;
            EXPECT_TRUE(r.out.ends_with("\nA link with the address " + k.address +
                                        " is already there in FileScan config '" +
                                        at(dir, "fs/FILESCAN.CFG") +
                                        "'; no second one is added. It is left unchanged.\n"))
                << r.out;
            EXPECT_EQ(r.out.find("- Name:"), std::string::npos) << r.out;
            EXPECT_EQ(snapshot(dir), before);
        }
    }
}

// With QUILDAR_IDEMPOTENT an add of an address that is there already, or a removal of one
// that is gone, ends with 0 and touches nothing, in a dry run too, saying so instead of
// showing an entry. Every other check still comes first with its code; a new address is
// added as ever; without the variable (or with "0") the codes stay 17 and 14.
TEST(BrennickRun, QuildarIdempotentMakesARepeatedStepDone) {
    const filescan::Config c = sample(0x0160);
    const filescan::Built b = filescan::parts(c);
    const std::string added =
        b.head + Bytes().u16(4).str() + b.links +
        brennick_test::new_link_bytes(c, c.links[1], "New Link", "secret", {2, 240, 5, 17}) +
        b.tail;
    Values unknown_default;
    unknown_default.default_address = "2:240/99";
    const std::string there =
        "\nThe link 2:240/5.17 is already there in FileScan config '@/fs/FILESCAN.CFG': nothing "
        "to add. It is left unchanged.\n";
    const std::string gone =
        "\nNo link has the address 2:240/5.17 in FileScan config '@/fs/FILESCAN.CFG': nothing to "
        "remove. It is left unchanged.\n";
    const std::vector<std::string> add = {kControl};
    const std::vector<std::string> remove = {"--remove", "remove.cfg"};
    struct Case {
        const char* what;
        bool holds_the_link;  // the configuration holds 2:240/5.17 already
        std::vector<std::string> args;
        const char* idempotent;  // QUILDAR_IDEMPOTENT, or nullptr
        int code;
        std::string ends_with;
        std::function<void(const support::TempDir&)> spoil = nullptr;
        bool changes = false;  // the link is added
    };
    const Case cases[] = {
        {"add, there already", true, add, "1", 0, there},
        {"add, there already, dry run", true, {"--dry-run", kControl}, "1", 0, there},
        {"removal, gone already", false, remove, "yes", 0, gone},
        {"removal, gone already, dry run",
         false,
         {"--dry-run", "--remove", "remove.cfg"},
         "1",
         0,
         gone},
        {"add of a new link", false, add, "1", 0, "\n\nOk.\nNew link added.\n", nullptr, true},
        {"add, \"0\" asks for nothing", true, add, "0", 17,
         "; no second one is added. It is left unchanged.\n"},
        {"add, not asked", true, add, nullptr, 17,
         "; no second one is added. It is left unchanged.\n"},
        {"removal, not asked", false, remove, nullptr, 14,
         "\nNo link has the address 2:240/5.17 in FileScan config '@/fs/FILESCAN.CFG'. It is left "
         "unchanged.\n"},
        {"add, read-only", true, add, "1", 15, "may not be written",
         [](const support::TempDir& d) {
             std::filesystem::permissions(d / "fs/FILESCAN.CFG", std::filesystem::perms(0444));
         }},
        {"add, no default entry", true, add, "1", 9,
         "\nDefault entry 2:240/99.0 could not be found.\n",
         [&](const support::TempDir& d) { d.write(kControl, control_text(unknown_default)); }},
        {"add, the tail short", true, add, "1", 11, "ends early, inside the tail",
         [](const support::TempDir& d) {
             std::filesystem::resize_file(d / "fs/FILESCAN.CFG",
                                          std::filesystem::file_size(d / "fs/FILESCAN.CFG") - 1);
         }},
        {"removal, the tail short", false, remove, "1", 11, "ends early, inside the tail",
         [](const support::TempDir& d) {
             std::filesystem::resize_file(d / "fs/FILESCAN.CFG",
                                          std::filesystem::file_size(d / "fs/FILESCAN.CFG") - 1);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        support::TempDir dir;
        lay_out(dir, Values(), k.holds_the_link ? added : b.file());
        dir.write("remove.cfg", kRemoveControl);
        if (k.spoil) k.spoil(dir);
        const auto before = snapshot(dir);
        std::vector<std::pair<std::string, std::string>> env;
        if (k.idempotent) env.emplace_back("QUILDAR_IDEMPOTENT", k.idempotent);
        support::RunResult r = run_in(dir, k.args, env);
        EXPECT_EQ(r.exit_code, k.code) << r.out;
        const std::string tail = in_node(dir, k.ends_with);
        if (tail.ends_with("\n")) {
            EXPECT_TRUE(r.out.ends_with(tail)) << r.out;
        } else {
            EXPECT_NE(r.out.find(tail), std::string::npos) << r.out;
        }
        if (k.changes) {
            EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == added);
            continue;
        }
        EXPECT_EQ(r.out.find("- Name:"), std::string::npos) << "an entry is shown\n" << r.out;
        EXPECT_EQ(r.out.find("Dry run:"), std::string::npos) << r.out;
        EXPECT_EQ(snapshot(dir), before);
    }
}

// --remove never takes out the default link, every later add's template: when the control
// file names it as the address to remove, the run ends with 18 before anything is written,
// in a dry run and with QUILDAR_IDEMPOTENT too (even when the file has no such link). A
// default address the control file names is read as an add reads it; one it does not name
// (or names with an empty value) lets the removal go on.
TEST(BrennickRun, TheDefaultLinkIsNeverRemoved) {
    const filescan::Config c = sample(0x0158);
    const std::string old = filescan::parts(c).file();
    const std::string without_default =
        filescan::parts(c).head + Bytes().u16(2).str() + filescan::link_bytes(c, c.links[0]) +
        filescan::link_bytes(c, c.links[2]) + filescan::parts(c).tail;
    auto removal = [](const std::string& point, const std::string& default_line) {
        return "FileScan.CFG=fs\\FILESCAN.CFG\r\nPointnummer=" + point + "\r\n" + default_line +
               "\r\n";
    };
    Values add_values;
    add_values.new_address = "2:240/1";  // the add's own control file, as a removal script uses it
    const std::string refusal =
        "\nThe link 2:240/1.0 is the default link in '@/remove.cfg' (DEFAULT_POINT=), the template "
        "of every new link. It is not removed.\n";
    const struct {
        const char* what;
        std::string control;
        std::vector<std::string> args;
        const char* idempotent;
        int code;
        std::string ends_with;
        std::string after;  // FILESCAN.CFG after the run
    } cases[] = {
        {"named",
         removal("2:240/1", "Default_Point=2:240/1.0"),
         {"--remove", "remove.cfg"},
         nullptr,
         18,
         refusal,
         old},
        {"named, dry run",
         removal("2:240/1", "default_point=2:240/1"),
         {"--remove", "--dry-run", "remove.cfg"},
         nullptr,
         18,
         refusal,
         old},
        {"named, idempotent",
         removal("2:240/1", "Default_Point=2:240/1"),
         {"--remove", "remove.cfg"},
         "1",
         18,
         refusal,
         old},
        {"named, not in the file, idempotent",
         removal("2:240/77", "Default_Point=2:240/77"),
         {"--remove", "remove.cfg"},
         "1",
         18,
         "\nThe link 2:240/77.0 is the default link in '@/remove.cfg' (DEFAULT_POINT=), the "
         "template of every new link. It is not removed.\n",
         old},
        {"the add's control file",
         control_text(add_values),
         {"--remove", "remove.cfg"},
         nullptr,
         18,
         refusal,
         old},
        {"an incomplete default address",
         removal("2:240/1", "Default_Point=2:240"),
         {"--remove", "remove.cfg"},
         nullptr,
         7,
         "\nNo default link entry specified in '@/remove.cfg' (DEFAULT_POINT=z:n/n.p).\n",
         old},
        {"an empty default address names none",
         removal("2:240/1", "Default_Point="),
         {"--remove", "remove.cfg"},
         nullptr,
         0,
         "\n\nOk.\nLink removed.\n",
         without_default},
        {"another default address",
         removal("2:240/1", "Default_Point=2:240/9"),
         {"--remove", "remove.cfg"},
         nullptr,
         0,
         "\n\nOk.\nLink removed.\n",
         without_default},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        support::TempDir dir;
        lay_out(dir, Values(), old);
        dir.write("remove.cfg", k.control);
        const auto before = snapshot(dir);
        std::vector<std::pair<std::string, std::string>> env;
        if (k.idempotent) env.emplace_back("QUILDAR_IDEMPOTENT", k.idempotent);
        support::RunResult r = run_in(dir, k.args, env);
        EXPECT_EQ(r.exit_code, k.code) << r.out;
        EXPECT_TRUE(r.out.ends_with(in_node(dir, k.ends_with))) << r.out;
        EXPECT_TRUE(dir.read("fs/FILESCAN.CFG") == k.after);
        if (k.code != 0) {
            EXPECT_EQ(snapshot(dir), before);
        }
    }
}

}  // namespace
