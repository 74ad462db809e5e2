// The built program, run in a fresh directory on FASTECHO.CFG files from the product-fixture
// library.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "runs.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using morvane_test::Config;
using morvane_test::control_lines;
using morvane_test::cp437;
using morvane_test::full;
using morvane_test::join;
using morvane_test::kBanner;
using morvane_test::morvane;
using morvane_test::names_in;
using morvane_test::native;
using morvane_test::sample_added;
using morvane_test::sample_config;

TEST(MorvaneRun, WithoutArgumentShowsUsage) {
    support::TempDir dir;
    auto r = morvane(dir, {});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out,
              kBanner + cp437("\nAufrufformat: C:\\>MORVANE [--remove] [--dry-run] <Morvane.Cfg>"
                              "\n              <Morvane.Cfg> kann Pfadnamen enthalten."
                              "\n              Den Aufbau bitte der Beispieldatei entnehmen."
                              "\n  --remove    entfernt den Eintrag mit der Adresse aus "
                              "POINTNUMMER="
                              "\n  --dry-run   prüft alles und zeigt den Eintrag, ändert "
                              "aber nichts"
                              "\n              (ebenso, wenn QUILDAR_DRYRUN gesetzt und "
                              "nicht 0 ist)"
                              "\n  --help      diese Hilfe,  --version  die Version\n"));
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(MorvaneRun, AddsThePointAndKeepsTheOldFileAsBackup) {
    support::TempDir dir;
    const Config cfg = sample_config();
    const std::string old = morvane_test::fastecho::build(cfg);
    dir.write("FASTECHO.CFG", old);
    dir.write("morvane.bak", "an older backup");
    dir.write("morvane.cfg", join(control_lines()));
    fs::permissions(dir / "FASTECHO.CFG", fs::perms(0640));
    const fs::perms mode = fs::status(dir / "FASTECHO.CFG").permissions();  // Windows: writable
    // a leftover temporary name that leads elsewhere is removed, never written through
    dir.write("elsewhere", "keep");
#ifdef _WIN32
    // a symbolic link needs a right of its own on Windows: a hard link leads elsewhere too
    fs::create_hard_link(dir / "elsewhere", dir / "morvane.$$$");
#else
    fs::create_symlink("elsewhere", dir / "morvane.$$$");
#endif

    auto r = morvane(dir, {"morvane.cfg", "ignored"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + cp437("\nBearbeite FASTECHO.CFG, hinzufügen von..."
                                     "\nHans Muster (2:240/5.17), PKT-PW: ********, AFix: ********"
                                     "\n\nFASTECHO.CFG enthält 2 konfigurierte ftn-Adressen."
                                     "\nKopiere Default-Eintrag..."
                                     "\n- PKT-Password: '*******' => '********'"
                                     "\n- Areafix-Password: '******' => '********'"
                                     "\n- Name: 'Der Boss' => 'Hans Muster'"
                                     "\n\nOk.\nNeue ftn-Adresse hinzugefügt.\n"));
    const std::string now = dir.read("FASTECHO.CFG");
    EXPECT_TRUE(morvane_test::same_bytes(now, morvane_test::with_added(cfg, sample_added())));
    // the new entry behind the last one, field by field: the default entry (the first) with
    // the new address, passwords and name
    const morvane_test::fastecho::Layout l = morvane_test::fastecho::layout(cfg);
    EXPECT_EQ(now.substr(l.areas, l.record_size),
              morvane_test::record_from(old.substr(l.node_list, l.record_size), {2, 240, 5, 17},
                                        "Hans Muster", "PKTPASS1", "AFIXPASS"));
    EXPECT_EQ(support::get_u16(now, 6), 3);
    EXPECT_TRUE(morvane_test::same_bytes(dir.read("morvane.bak"), old));
    EXPECT_EQ(fs::status(dir / "FASTECHO.CFG").permissions(), mode);
    EXPECT_EQ(dir.read("elsewhere"), "keep");
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"FASTECHO.CFG", "morvane.bak", "morvane.cfg", "elsewhere"}));
}

// FastEcho's readers take the text fields as C strings: each keeps its NUL. A longer name
// keeps its first 35 characters, with a warning; it is shown as given.
TEST(MorvaneRun, ANameLongerThanItsFieldIsCutWithAWarning) {
    struct Case {
        std::string name;
        std::string stored;
        bool warned;
    } cases[] = {
        {std::string(35, 'N'), std::string(35, 'N'), false},
        {std::string(36, 'N'), std::string(35, 'N'), true},
        {std::string(30, 'N') + "abcdefghij", std::string(30, 'N') + "abcde", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempDir dir;
        const Config cfg = sample_config();
        dir.write("FASTECHO.CFG", morvane_test::fastecho::build(cfg));
        auto lines = control_lines();
        lines.push_back("Name=" + c.name);
        lines.push_back("PKT_Passwort=12345678");  // as long as a password may be
        dir.write("morvane.cfg", join(lines));
        auto r = morvane(dir, {"morvane.cfg"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const std::string warning = cp437("\nWarnung: Name in '" + full(dir) +
                                          "morvane.cfg' ist länger als 35 Zeichen, eingetragen "
                                          "wird '" +
                                          c.stored + "'.");
        EXPECT_EQ(r.out.find(warning) != std::string::npos, c.warned) << r.out;
        EXPECT_NE(r.out.find("\n- PKT-Password: '*******' => '********'"), std::string::npos);
        EXPECT_NE(r.out.find("\n- Name: 'Der Boss' => '" + c.name + "'"), std::string::npos);
        EXPECT_TRUE(morvane_test::same_bytes(
            dir.read("FASTECHO.CFG"),
            morvane_test::with_added(cfg, sample_added(17, c.stored, "12345678"))));
    }
}

// A value as an applicant's crafted name brings it: longer than the old 254-character
// line piece, with a key behind. The line stays one line: the configured default entry is
// the template, not the entry the value names.
TEST(MorvaneRun, AKeyInsideALongValueIsNoKey) {
    support::TempDir dir;
    const Config cfg = sample_config();
    dir.write("FASTECHO.CFG", morvane_test::fastecho::build(cfg));
    auto lines = control_lines();
    const std::string name = "$N2$" + std::string(249, 't') + "Default_Point=2:240/5.3";
    lines.insert(lines.begin() + 1, "Name=" + name);
    std::erase(lines, "Name=Hans Muster");
    dir.write("morvane.cfg", join(lines));
    auto r = morvane(dir, {"morvane.cfg"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("\n- Name: 'Der Boss' => '" + name + "'"), std::string::npos) << r.out;
    EXPECT_TRUE(morvane_test::same_bytes(
        dir.read("FASTECHO.CFG"),
        morvane_test::with_added(cfg, sample_added(17, name.substr(0, 35)))));
}

// A refused run leaves every file as it was and nothing of its own behind.
TEST(MorvaneRun, RefusalsLeaveEveryFileAsItWas) {
    auto without = [](std::string key) {
        return [key](std::vector<std::string>& l, Config&, support::TempDir&) {
            std::erase_if(l, [&](const std::string& s) { return s.starts_with(key); });
        };
    };
    auto with_line = [](std::string line) {
        return
            [line](std::vector<std::string>& l, Config&, support::TempDir&) { l.push_back(line); };
    };
    // drops the lines of the same key (up to "=" or a blank) and adds this one
    auto replacing = [](std::string line) {
        return [line](std::vector<std::string>& l, Config&, support::TempDir&) {
            const std::string key = line.substr(0, line.find_first_of("= "));
            std::erase_if(l, [&](const std::string& s) { return s.starts_with(key); });
            l.push_back(line);
        };
    };
    using Change = std::function<void(std::vector<std::string>&, Config&, support::TempDir&)>;
    struct Case {
        const char* what;
        Change change;
        int code;
        std::string message;  // the last message ("@/": the folder); ending in "(", its start
    } cases[] = {
        {"no configuration", with_line("FastEcho.CFG=missing.cfg"), 3,
         "\nFE-Config '@/missing.cfg' nicht gefunden!"},
        {"no configuration is found before the values are checked",
         [](auto& l, auto&, auto&) {
             l = {"FastEcho.CFG=", "Pointnummer=1:2"};
         },
         3, "\nFE-Config '' nicht gefunden!"},
        {"no name", without("Name="), 4, "\nKein Name in '@/morvane.cfg' angegeben (NAME=)."},
        {"empty PKT password", with_line("PKT_Passwort="), 5,
         "\nKein PKT-Passwort in '@/morvane.cfg' angegeben (PKT_PASSWORT=)."},
        {"no Areafix password", without("Afix_"), 5,
         "\nKein Areafix-Passwort in '@/morvane.cfg' angegeben (AFIX_PASSWORT=)."},
        {"new address without node", replacing("Pointnummer=3:240"), 6,
         "\nKeine Pointadresse in '@/morvane.cfg' angegeben (POINTNUMMER=z:n/n.p)."},
        {"new address out of range", replacing("Pointnummer=65536:1/1"), 6,
         "\nKeine Pointadresse in '@/morvane.cfg' angegeben (POINTNUMMER=z:n/n.p)."},
        {"new address negative", replacing("Pointnummer=-1:2/3.4"), 6,
         "\nKeine Pointadresse in '@/morvane.cfg' angegeben (POINTNUMMER=z:n/n.p)."},
        {"key with a blank before its =", replacing("Default_Point =2:240/5"), 7,
         "\nKeinen Default-Pointeintrag in '@/morvane.cfg' angegeben (DEFAULT_POINT=z:n/n.p)."},
        {"wrong revision", [](auto&, Config& c, auto&) { c.revision = 5; }, 8,
         cp437("\nUngültige Revision 5 der FastEcho Config.\nRevision 6 wird benötigt!")},
        {"default entry missing", with_line("Default_Point=2:240/6"), 9,
         "\nDer Default-Pointeintrag 2:240/6.0 konnte nicht gefunden werden."},
        {"no node at all", [](auto&, Config& c, auto&) { c.nodes.clear(); }, 9,
         "\nDer Default-Pointeintrag 2:240/5.0 konnte nicht gefunden werden."},
        {"temporary file cannot be created",
         [](auto&, auto&, support::TempDir& d) { fs::create_directory(d / "morvane.$$$"); }, 10,
         cp437("\nTemporärdatei '@/morvane.$$$' kann nicht geschrieben werden (")},
        {"node list ends early",
         [](auto&, Config& c, auto&) {
             c.node_count = 3;
             c.areas.clear();
         },
         11,
         cp437("\nFE-Config '@/FASTECHO.CFG' ist kürzer, als ihr Kopf angibt: "
               "die Datei ist unvollständig!")},
        {"record size too large",
         [](auto&, Config& c, auto&) {
             c.patches.push_back({morvane_test::fastecho::kNodeRecordSizeAt, fixtures::le16(1025)});
         },
         12,
         cp437("\nUngültige Länge 1025 der Node-Einträge in '@/FASTECHO.CFG' (1 bis 1024 Bytes)!")},
        {"old backup cannot be removed",
         [](auto&, auto&, support::TempDir& d) { d.write("morvane.bak/keep", "x"); }, 13,
         "\nFE-Config '@/FASTECHO.CFG' konnte nicht ersetzt werden ("},
        {"node list full", [](auto&, Config& c, auto&) { c.node_count = 0xffff; }, 14,
         cp437("\n@/FASTECHO.CFG enthält schon 65535 ftn-Adressen, mehr sind nicht möglich!")},
        {"FastEcho's node table is full", [](auto&, Config& c, auto&) { c.max_nodes = 2; }, 15,
         cp437("\nFastEchos Node-Tabelle in '@/FASTECHO.CFG' ist voll (2 von 2 Einträgen). Bitte "
               "die Zahl der Nodes in FastEchos eigenem Setup erhöhen.")},
        {"a packet password longer than 8 characters", replacing("PKT_Passwort=PKT456789"), 16,
         cp437("\nPKT-Passwort in '@/morvane.cfg' ist länger als 8 Zeichen; FastEcho hält nicht "
               "mehr.")},
        {"an Areafix password longer than 8 characters",
         replacing("Afix_Passwort=AFX456789" + std::string(300, 'x')), 16,
         cp437("\nAreafix-Passwort in '@/morvane.cfg' ist länger als 8 Zeichen; FastEcho hält "
               "nicht mehr.")},
        {"a wait that is no number", with_line("Flag_Wartezeit=5 Minuten"), 19,
         cp437("\nUngültige Wartezeit in '@/morvane.cfg' (FLAG_WARTEZEIT=Sekunden, höchstens "
               "86400).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        auto lines = control_lines();
        Config cfg = sample_config();
        c.change(lines, cfg, dir);
        const std::string old = morvane_test::fastecho::build(cfg);
        dir.write("FASTECHO.CFG", old);
        dir.write("morvane.cfg", join(lines));
        const bool had_backup = fs::exists(dir / "morvane.bak");
        if (!had_backup) dir.write("morvane.bak", "an older backup");
        const bool temp_dir = fs::exists(dir / "morvane.$$$");

        auto r = morvane(dir, {"morvane.cfg"});
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        std::string message = c.message;
        for (std::size_t at; (at = message.find("@/")) != std::string::npos;)
            message.replace(at, 2, full(dir));
        if (message.ends_with("(")) {
            EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
        } else {
            EXPECT_TRUE(r.out.ends_with(message + "\n")) << r.out;
        }
        EXPECT_EQ(r.out.find("Ok."), std::string::npos);
        EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"), old));
        if (!had_backup) {
            EXPECT_TRUE(morvane_test::same_bytes(dir.read("morvane.bak"), "an older backup"));
        }
        EXPECT_FALSE(dir.exists("febusy.0"));
        EXPECT_EQ(fs::exists(dir / "morvane.$$$"), temp_dir);  // ours gone, a stranger's kept
    }
}

TEST(MorvaneRun, ControlFileMissing) {
    support::TempDir dir;
    auto r = morvane(dir, {"sub\\missing.cfg"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, kBanner + "\nMorvane Konfig-Datei '" + full(dir) + native("sub/missing.cfg") +
                         "' nicht gefunden.\n");
}

// Temporary and backup files go beside the configuration; the configuration keeps the
// spelling it has on disk.
TEST(MorvaneRun, WorksBesideTheConfigurationWhereverItLies) {
    struct Case {
        std::string control_at;  // where the control file lies
        std::string config_key;  // the value of FastEcho.CFG=
        std::string dir;         // the configuration's folder ("" = the current one)
    } cases[] = {
        {"morvane.cfg", "FASTECHO.CFG", ""},
        {"morvane.cfg", "fe/FASTECHO.CFG", "fe"},
        {"morvane.cfg", "FE\\fastecho.cfg", "fe"},
        // a relative configuration path is taken from the current folder
        {"ctl/morvane.cfg", "FASTECHO.CFG", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config_key);
        support::TempDir dir;
        const Config cfg = sample_config();
        const std::string old = morvane_test::fastecho::build(cfg);
        const fs::path where = c.dir.empty() ? dir.path() : dir / c.dir;
        dir.write((fs::path(c.dir) / "FASTECHO.CFG").string(), old);
        auto lines = control_lines();
        lines.push_back("FastEcho.CFG=" + c.config_key);
        dir.write(c.control_at, join(lines));

        auto r = morvane(dir, {c.control_at});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_TRUE(morvane_test::same_bytes(support::read_file(where / "FASTECHO.CFG"),
                                             morvane_test::with_added(cfg, sample_added())));
        EXPECT_TRUE(morvane_test::same_bytes(support::read_file(where / "morvane.bak"), old));
        std::set<std::string> expected{"FASTECHO.CFG", "morvane.bak"};
        if (where == dir.path()) expected.insert(fs::path(c.control_at).begin()->string());
        EXPECT_EQ(names_in(where), expected);
        if (where != dir.path()) {
            EXPECT_EQ(names_in(dir.path()),
                      (std::set<std::string>{c.dir, fs::path(c.control_at).begin()->string()}));
        }
    }
}

#ifndef _WIN32
// Opens the write end of a fifo once its reader is there; false after ten seconds.
bool open_writer(const fs::path& fifo, int* fd) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        *fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (*fd >= 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The configuration is a fifo here, so the run stops in its open until the test lets it
// go; meanwhile the test looks where the run's own busy flag stands.
#endif

TEST(MorvaneRun, RaisesItsBusyFlagInTheFlagDirectory) {
#ifdef _WIN32
    GTEST_SKIP() << "the run is held in the open of a FIFO, which is POSIX's";
#else
    struct Case {
        std::string line;  // the Flag_Dir= line, if any
        std::string flag;  // where febusy.0 must stand
        std::string not_there;
    } cases[] = {
        {"Flag_Dir=flags", "flags/febusy.0", "febusy.0"},
        {"FLAG_DIR=Flags\\", "flags/febusy.0", "febusy.0"},
        {"flag_dir=flags/", "flags/febusy.0", "febusy.0"},
        {"Flag_Dir=", "febusy.0", "flags/febusy.0"},
        {"", "febusy.0", "flags/febusy.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        support::TempDir dir;
        fs::create_directory(dir / "flags");
        ASSERT_EQ(::mkfifo((dir / "FASTECHO.CFG").c_str(), 0600), 0);
        auto lines = control_lines();
        lines.push_back(c.line);
        dir.write("morvane.cfg", join(lines));

        support::RunResult r;
        std::thread t([&] { r = morvane(dir, {"morvane.cfg"}); });
        // the run raises its flag, then waits in the open of the fifo until a writer comes;
        // once the writer is there it refuses the fifo and drops the flag at once
        bool raised = false;
        for (int i = 0; i < 1000 && !raised; ++i) {
            raised = dir.exists(c.flag);
            if (!raised) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(raised);
        EXPECT_FALSE(dir.exists(c.not_there));
        int fd = -1;
        bool opened = open_writer(dir / "FASTECHO.CFG", &fd);
        EXPECT_TRUE(opened);
        if (opened) ::close(fd);  // a fifo is no configuration: the run refuses it
        t.join();
        EXPECT_EQ(r.exit_code, 3) << r.out;
        EXPECT_FALSE(dir.exists(c.flag));
    }
#endif
}

TEST(MorvaneRun, WaitsWhileFastEchoIsBusy) {
    support::TempDir dir;
    const Config cfg = sample_config();
    dir.write("FASTECHO.CFG", morvane_test::fastecho::build(cfg));
    auto lines = control_lines();
    lines.push_back("Flag_Dir=flags");
    dir.write("morvane.cfg", join(lines));
    dir.write("flags/FeBusy.1", "");
    dir.write("febusy.9", "");  // not in the flag directory: no reason to wait

    std::thread remover([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        fs::remove(dir / "flags/FeBusy.1");
    });
    auto r = morvane(dir, {"morvane.cfg"});
    remover.join();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with(kBanner + "\nFastEcho-Flag " + full(dir) +
                                  native("flags/FeBusy.1") + " gefunden, warte..."))
        << r.out;
    EXPECT_EQ(r.out.find("febusy.9"), std::string::npos);
    EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"),
                                         morvane_test::with_added(cfg, sample_added())));
    EXPECT_TRUE(dir.exists("febusy.9"));
    EXPECT_FALSE(dir.exists("flags/febusy.0"));
}

// Two runs for two points at once, both held by a FastEcho flag that goes away while
// they wait, so they wake in the same moment: the flag lets one through at a time and
// neither point is lost.
TEST(MorvaneRun, TwoRunsAtOnceBothAddTheirPoint) {
    support::TempDir dir;
    Config cfg = sample_config();
    // a large extension makes each run last long enough for two unguarded runs to overlap
    cfg.extension = morvane_test::extension_of(8 << 20, 7);
    dir.write("FASTECHO.CFG", morvane_test::fastecho::build(cfg));
    for (auto [file, point] : {std::pair{"a.cfg", "17"}, std::pair{"b.cfg", "18"}}) {
        auto lines = control_lines();
        lines.push_back(std::string("Pointnummer=2:240/5.") + point);
        lines.push_back(std::string("Name=Point ") + point);
        dir.write(file, join(lines));
    }
    dir.write("febusy.1", "");

    support::RunResult a, b;
    std::thread ta([&] { a = morvane(dir, {"a.cfg"}); });
    std::thread tb([&] { b = morvane(dir, {"b.cfg"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    fs::remove(dir / "febusy.1");
    ta.join();
    tb.join();
    EXPECT_EQ(a.exit_code, 0) << a.out;
    EXPECT_EQ(b.exit_code, 0) << b.out;

    const morvane_test::Node p17 = sample_added(17, "Point 17");
    const morvane_test::Node p18 = sample_added(18, "Point 18");
    Config first17 = cfg, first18 = cfg;
    first17.nodes.push_back(p17);
    first18.nodes.push_back(p18);
    const std::string result = dir.read("FASTECHO.CFG");
    const std::string backup = dir.read("morvane.bak");
    if (result == morvane_test::with_added(first17, p18)) {
        EXPECT_TRUE(morvane_test::same_bytes(backup, morvane_test::fastecho::build(first17)));
    } else {
        EXPECT_TRUE(morvane_test::same_bytes(result, morvane_test::with_added(first18, p17)));
        EXPECT_TRUE(morvane_test::same_bytes(backup, morvane_test::fastecho::build(first18)));
    }
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"FASTECHO.CFG", "morvane.bak", "a.cfg", "b.cfg"}));
}

}  // namespace
