// The built program's options and the operator's road around a run: help and version,
// removing an entry again, the dry run, the limit of the wait for FastEcho, control files
// typed in UTF-8.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runs.h"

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
using morvane_test::Node;
using morvane_test::sample_added;
using morvane_test::sample_config;
using morvane_test::structured_config;

// Every file below a folder with its bytes: what a run must leave as it found it.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const support::TempDir& dir) {
    Snapshot files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = fs::relative(e.path(), dir.path()).string();
        files[name] = e.is_regular_file() ? support::read_file(e.path()) : "<folder>";
    }
    return files;
}

// The names of the files that are new, gone or changed ("" when none).
std::string changed(const Snapshot& before, const Snapshot& after) {
    std::string names;
    for (const auto& [name, bytes] : after)
        if (!before.count(name) || before.at(name) != bytes) names += name + " ";
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) names += name + " (gone) ";
    return names;
}

TEST(MorvaneOptions, HelpVersionAndUnknownOptionsWriteNothing) {
    const std::string usage_start =
        "\nAufrufformat: C:\\>MORVANE [--remove] [--dry-run] <Morvane.Cfg>";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out_start;  // behind the banner
    } cases[] = {
        {{"--help"}, 0, usage_start},
        {{"-h"}, 0, usage_start},  // never a control file named "-h"
        {{"-?", "morvane.cfg"}, 0, usage_start},
        {{"--version"}, 0, "\n"},
        {{"-x"}, 1, "\nUnbekannte Option '-x'." + usage_start},
        {{"--dry-run", "--frobnicate", "morvane.cfg"}, 1, "\nUnbekannte Option '--frobnicate'."},
        {{"--remove"}, 1, usage_start},
        {{"--", "-h"}, 2, "\nMorvane Konfig-Datei '@/-h' nicht gefunden.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        support::TempDir dir;
        auto r = morvane(dir, c.args);
        EXPECT_EQ(r.exit_code, c.code);
        std::string want = c.out_start;
        if (want.find("@/") != std::string::npos) want.replace(want.find("@/"), 2, full(dir));
        EXPECT_TRUE(r.out.starts_with(kBanner + want)) << r.out;
        EXPECT_TRUE(r.out.ends_with("\n"));
        if (c.args[0] == "--version") {
            EXPECT_EQ(r.out, kBanner + "\n");
        }
        EXPECT_TRUE(names_in(dir.path()).empty());
    }
}

std::string remove_control(const std::string& address) {
    return join({"FastEcho.CFG=FASTECHO.CFG", "Pointnummer=" + address, "Flag_Dir=flags"});
}

// What is added and removed again gives the old file back, byte for byte, with the group
// defaults' node bitmaps as they were.
TEST(MorvaneRemove, AnAddAndARemoveGiveTheOldFileBack) {
    support::TempDir dir;
    const Config cfg = structured_config({{0}, {0, 1}});
    const std::string old = morvane_test::fastecho::build(cfg);
    dir.write("FASTECHO.CFG", old);
    fs::create_directory(dir / "flags");
    dir.write("add.cfg", join(control_lines()));
    dir.write("remove.cfg", remove_control("2:240/5.17"));

    auto r = morvane(dir, {"add.cfg"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string added = dir.read("FASTECHO.CFG");
    EXPECT_TRUE(morvane_test::same_bytes(added, morvane_test::with_added(cfg, sample_added())));

    r = morvane(dir, {"--remove", "remove.cfg"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + "\nBearbeite FASTECHO.CFG, entfernen von 2:240/5.17..." +
                         cp437("\n\nFASTECHO.CFG enthält 3 konfigurierte ftn-Adressen.") +
                         "\nEntferne Eintrag Nr. 3: 'Hans Muster', PKT-PW: '********', AFix: "
                         "'********'"
                         "\n\nOk.\nftn-Adresse 2:240/5.17 entfernt.\n");
    EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"), old));
    EXPECT_TRUE(morvane_test::same_bytes(dir.read("morvane.bak"), added));  // kept as an add does
    EXPECT_TRUE(names_in(dir / "flags").empty());
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"FASTECHO.CFG", "morvane.bak", "add.cfg",
                                                           "remove.cfg", "flags"}));
}

TEST(MorvaneRemove, ANodeTakenFromTheMiddleLeavesTheBitmapsConsistent) {
    const Config base = sample_config();
    const Node point4{{2, 240, 5, 4}, std::nullopt, "Point 4", "P4", "A4", {}, 0x13};
    const std::vector<Node> before{base.nodes[0], base.nodes[1], point4};
    const std::vector<Node> after{base.nodes[0], point4};
    support::TempDir dir;
    dir.write("FASTECHO.CFG",
              morvane_test::fastecho::build(structured_config({{0, 2}, {1, 2}}, &before)));
    dir.write("remove.cfg", remove_control("2:240/5.3"));
    auto r = morvane(dir, {"--remove", "remove.cfg"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // node 2 is node 1 now, and node 1's bits are gone with it
    EXPECT_TRUE(morvane_test::same_bytes(
        dir.read("FASTECHO.CFG"),
        morvane_test::fastecho::build(structured_config({{0, 1}, {1}}, &after))));
}

TEST(MorvaneRemove, RefusalsLeaveTheFileAsItWas) {
    Config bad_blocks = structured_config({{0}});
    // a block header whose length reaches beyond the end of the extension data
    bad_blocks.extension->push_back({morvane_test::fastecho::kGroupDefaults, "", 1000});
    struct Case {
        const char* what;
        Config cfg;
        std::string control;
        int code;
        std::string message;
    } cases[] = {
        {"no entry has the address", sample_config(), remove_control("2:240/5.99"), 17,
         "\nDer Eintrag 2:240/5.99 ist in '@/FASTECHO.CFG' nicht vorhanden."},
        {"the default address is no entry's own", sample_config(), remove_control("2:240/5.18"), 17,
         "\nDer Eintrag 2:240/5.18 ist in '@/FASTECHO.CFG' nicht vorhanden."},
        {"no address", sample_config(), join({"FastEcho.CFG=FASTECHO.CFG"}), 6,
         "\nKeine Pointadresse in '@/remove.cfg' angegeben (POINTNUMMER=z:n/n.p)."},
        {"the group defaults cannot be found", bad_blocks, remove_control("2:240/5.3"), 21,
         cp437("\nDie Gruppen-Vorgaben in '@/FASTECHO.CFG' sind nicht lesbar; ohne sie kann "
               "kein Eintrag entfernt werden!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        dir.write("FASTECHO.CFG", morvane_test::fastecho::build(c.cfg));
        dir.write("remove.cfg", c.control);
        const auto before = snapshot(dir);
        auto r = morvane(dir, {"--remove", "remove.cfg"});
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        std::string want = c.message;
        want.replace(want.find("@/"), 2, full(dir));
        EXPECT_TRUE(r.out.ends_with(want + "\n")) << r.out;
        EXPECT_EQ(changed(before, snapshot(dir)), "");
    }
}

// A dry run does every check, shows the entry, ends as the real run would, and leaves no
// trace: no file, flag, backup or temporary file created or changed.
TEST(MorvaneDryRun, EndsAsTheRealRunWouldAndChangesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> extra_lines;
        bool remove;
        int code;
        std::function<void(Config&)> change;
    } cases[] = {
        {"add", {}, false, 0, nullptr},
        {"remove", {"Pointnummer=2:240/5.3"}, true, 0, nullptr},
        {"default entry missing", {"Default_Point=2:240/9"}, false, 9, nullptr},
        {"node table full", {}, false, 15, [](Config& c) { c.max_nodes = 2; }},
        {"password too long", {"PKT_Passwort=123456789"}, false, 16, nullptr},
        {"nothing to remove", {"Pointnummer=2:240/5.99"}, true, 17, nullptr},
        {"a stale flag", {"Flag_Wartezeit=0"}, false, 18, nullptr},  // planted below
    };
    struct How {
        const char* what;
        bool option;
        const char* env;  // QUILDAR_DRYRUN, or nullptr
    } hows[] = {{"--dry-run", true, nullptr},
                {"QUILDAR_DRYRUN=1", false, "1"},
                {"QUILDAR_DRYRUN=ja", false, "ja"}};
    for (const auto& c : cases) {
        for (const auto& h : hows) {
            SCOPED_TRACE(std::string(c.what) + ", " + h.what);
            auto lay_out = [&](const support::TempDir& d) {
                Config cfg = sample_config();
                if (c.change) c.change(cfg);
                d.write("FASTECHO.CFG", morvane_test::fastecho::build(cfg));
                d.write("morvane.bak", "an older backup");
                fs::create_directory(d / "flags");
                if (std::string(c.what) == "a stale flag") d.write("flags/febusy.2", "");
                auto lines = control_lines();
                lines.push_back("Flag_Dir=flags");
                lines.insert(lines.end(), c.extra_lines.begin(), c.extra_lines.end());
                d.write("morvane.cfg", join(lines));
            };
            std::vector<std::string> args;
            if (c.remove) args.push_back("--remove");
            args.push_back("morvane.cfg");

            support::TempDir real_dir;
            lay_out(real_dir);
            const auto real = morvane(real_dir, args);
            EXPECT_EQ(real.exit_code, c.code) << real.out;

            support::TempDir dir;
            lay_out(dir);
            const auto before = snapshot(dir);
            support::RunOptions o;
            std::vector<std::string> dry_args = args;
            if (h.option) dry_args.insert(dry_args.begin(), "--dry-run");
            if (h.env) o.env.emplace_back("QUILDAR_DRYRUN", h.env);
            const auto dry = morvane(dir, dry_args, o);
            EXPECT_EQ(dry.exit_code, c.code) << dry.out;
            EXPECT_EQ(changed(before, snapshot(dir)), "");
            EXPECT_EQ(dry.out.find("PKTPASS1"), std::string::npos);  // masked
            if (c.code != 0) continue;
            if (c.remove) {
                EXPECT_TRUE(dry.out.ends_with(
                    cp437("\nEntferne Eintrag Nr. 2: 'Point 3', PKT-PW: '**', AFix: '**'"
                          "\n\nProbelauf: der Eintrag 2:240/5.3 würde entfernt; FASTECHO.CFG "
                          "bleibt unverändert.\n")))
                    << dry.out;
            }
        }
    }
}

TEST(MorvaneDryRun, TheEntryIsShownBesideItsTemplate) {
    support::TempDir dir;
    const Config cfg = sample_config();
    const std::string old = morvane_test::fastecho::build(cfg);
    dir.write("FASTECHO.CFG", old);
    dir.write("morvane.cfg", join(control_lines()));
    auto r = morvane(dir, {"--dry-run", "morvane.cfg"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, kBanner + cp437("\nBearbeite FASTECHO.CFG, hinzufügen von..."
                                     "\nHans Muster (2:240/5.17), PKT-PW: ********, AFix: ********"
                                     "\n\nFASTECHO.CFG enthält 2 konfigurierte ftn-Adressen."
                                     "\nKopiere Default-Eintrag..."
                                     "\n- PKT-Password: '*******' => '********'"
                                     "\n- Areafix-Password: '******' => '********'"
                                     "\n- Name: 'Der Boss' => 'Hans Muster'"
                                     "\n\nProbelauf: der Eintrag 2:240/5.17 würde nach dem Vorbild "
                                     "von 2:240/5.0 angelegt; FASTECHO.CFG bleibt unverändert.\n"));
    EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"), old));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"FASTECHO.CFG", "morvane.cfg"}));

    // "0" and an empty value are no dry run
    for (const char* value : {"0", ""}) {
        support::TempDir real;
        real.write("FASTECHO.CFG", old);
        real.write("morvane.cfg", join(control_lines()));
        support::RunOptions o;
        o.env.emplace_back("QUILDAR_DRYRUN", value);
        EXPECT_EQ(morvane(real, {"morvane.cfg"}, o).exit_code, 0);
        EXPECT_TRUE(morvane_test::same_bytes(real.read("FASTECHO.CFG"),
                                             morvane_test::with_added(cfg, sample_added())));
    }
}

// A flag that stays (FastEcho died, or a run was killed) ends the wait after the limit,
// naming the flag with its folder; nothing is changed.
TEST(MorvaneFlags, TheWaitForAStaleFlagEndsAfterItsLimit) {
    struct Case {
        const char* wait;  // Flag_Wartezeit=
        int lines;         // "warte..." lines shown
    } cases[] = {{"0", 0}, {"2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        support::TempDir dir;
        const std::string old = morvane_test::fastecho::build(sample_config());
        dir.write("FASTECHO.CFG", old);
        dir.write("fe/flags/FEBUSY.3", "");
        auto lines = control_lines();
        lines.push_back("Flag_Dir=fe\\flags");
        lines.push_back(std::string("Flag_Wartezeit=") + c.wait);
        dir.write("morvane.cfg", join(lines));
        auto r = morvane(dir, {"morvane.cfg"});
        EXPECT_EQ(r.exit_code, 18) << r.out;
        const std::string flag = full(dir) + native("fe/flags/FEBUSY.3");
        std::string want = kBanner;
        for (int i = 0; i < c.lines; ++i) want += "\nFastEcho-Flag " + flag + " gefunden, warte...";
        want += "\nFastEcho-Flag " + flag + " steht nach " + c.wait +
                " Sekunden noch: Abbruch (FLAG_WARTEZEIT=).\n";
        EXPECT_EQ(r.out, want);
        EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"), old));
        EXPECT_EQ(names_in(dir / "fe/flags"), std::set<std::string>{"FEBUSY.3"});
        EXPECT_EQ(names_in(dir.path()),
                  (std::set<std::string>{"FASTECHO.CFG", "fe", "morvane.cfg"}));
    }
}

// In a UTF-8 locale a control file typed in UTF-8 reaches FASTECHO.CFG as CP437; a
// character CP437 has no place for is refused with the key's name.
TEST(MorvaneCharacters, AUtf8NameBecomesCp437) {
    support::RunOptions utf8;
    utf8.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    support::TempDir dir;
    const Config cfg = sample_config();
    dir.write("FASTECHO.CFG", morvane_test::fastecho::build(cfg));
    auto lines = control_lines();
    lines.push_back("Name=J\xC3\xB6rg M\xC3\xBCller");
    dir.write("morvane.cfg", join(lines));
    auto r = morvane(dir, {"morvane.cfg"}, utf8);
    ASSERT_EQ(r.exit_code, 0) << r.out;
#ifdef _WIN32
    // redirected output on Windows is the CP437 bytes, whatever the locale
    EXPECT_NE(r.out.find("\n- Name: 'Der Boss' => 'J\x94rg M\x81ller'"), std::string::npos)
        << r.out;
#else
    EXPECT_NE(r.out.find("\n- Name: 'Der Boss' => 'J\xC3\xB6rg M\xC3\xBCller'"), std::string::npos)
        << r.out;
#endif
    EXPECT_TRUE(morvane_test::same_bytes(
        dir.read("FASTECHO.CFG"),
        morvane_test::with_added(cfg, sample_added(17, "J\x94rg M\x81ller"))));

    support::TempDir euro;
    euro.write("FASTECHO.CFG", morvane_test::fastecho::build(cfg));
    lines.push_back(
        "Afix_Passwort=\xE2\x82\xAC"
        "uro");
    euro.write("morvane.cfg", join(lines));
    r = morvane(euro, {"morvane.cfg"}, utf8);
    EXPECT_EQ(r.exit_code, 19) << r.out;
    std::string refused = "\nDie Zeile AFIX_PASSWORT= in '" + full(euro) +
                          "morvane.cfg' enthält Zeichen, die es in Codepage 437 nicht gibt.\n";
#ifdef _WIN32
    refused = cp437(refused);  // redirected output on Windows is CP437, whatever the locale
#endif
    EXPECT_TRUE(r.out.ends_with(refused)) << r.out;
    EXPECT_TRUE(
        morvane_test::same_bytes(euro.read("FASTECHO.CFG"), morvane_test::fastecho::build(cfg)));
    EXPECT_EQ(names_in(euro.path()), (std::set<std::string>{"FASTECHO.CFG", "morvane.cfg"}));
}

// ---- one entry per address, and the steps QUILDAR repeats -------------------------------

// The flag folder with an old time stamp: a flag raised there, even one removed again,
// gives it a new one.
void age(const fs::path& folder) {
#ifndef _WIN32
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(48));
#else
    (void)folder;  // Windows: the folder's own time stamp is not looked at
#endif
}

bool untouched_since_aged(const fs::path& folder) {
#ifndef _WIN32
    return fs::last_write_time(folder) < fs::file_time_type::clock::now() - std::chrono::hours(47);
#else
    return !fs::exists(folder / "febusy.0");  // Windows: at least none stands
#endif
}

// An address never gets a second entry: adding it again is refused with 22, in a dry run
// too, and every file stays as it was (the first add's backup with it). The default
// entry's own address is there from the start.
TEST(MorvaneRun, AnAddressIsNeverGivenASecondEntry) {
    support::TempDir dir;
    const Config cfg = sample_config();
    dir.write("FASTECHO.CFG", morvane_test::fastecho::build(cfg));
    fs::create_directory(dir / "flags");
    auto lines = control_lines();
    lines.push_back("Flag_Dir=flags");
    dir.write("morvane.cfg", join(lines));
    lines.push_back("Pointnummer=2:240/5.0");  // a point part of its own: 17 would stay
    dir.write("default.cfg", join(lines));
    ASSERT_EQ(morvane(dir, {"morvane.cfg"}).exit_code, 0);
    ASSERT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"),
                                         morvane_test::with_added(cfg, sample_added())));
    const struct {
        std::vector<std::string> args;
        std::string address;
    } cases[] = {
        {{"morvane.cfg"}, "2:240/5.17"},
        {{"--dry-run", "morvane.cfg"}, "2:240/5.17"},
        {{"default.cfg"}, "2:240/5.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto before = snapshot(dir);
        auto r = morvane(dir, c.args);
        EXPECT_EQ(r.exit_code, 22) << r.out;
        EXPECT_TRUE(r.out.ends_with("\nDer Eintrag " + c.address + " ist in '" + full(dir) +
                                    "FASTECHO.CFG' schon vorhanden; ein zweiter wird nicht "
                                    "angelegt.\n"))
            << r.out;
        EXPECT_EQ(r.out.find("- Name:"), std::string::npos) << r.out;
        EXPECT_EQ(changed(before, snapshot(dir)), "");
    }
}

// With QUILDAR_IDEMPOTENT an add of an address that is there already, or a removal of one
// that is gone, ends with 0 and leaves no trace, in a dry run too: no file changed, and not
// even a busy flag raised for a moment. Every other check still comes first with its code;
// without the variable (or with "0") the codes stay 22 and 17. A run that has something to
// do says exactly what a run without the variable says.
TEST(MorvaneIdempotent, ARepeatedStepIsDoneWithoutATrace) {
    const Config cfg = sample_config();
    const std::string there = "\nDer Eintrag 2:240/5.17 ist in '@/FASTECHO.CFG' schon vorhanden";
    const std::string gone = "\nDer Eintrag 2:240/5.17 ist in '@/FASTECHO.CFG' nicht vorhanden";
    Config bad_blocks = structured_config({{0}});
    bad_blocks.extension->push_back({morvane_test::fastecho::kGroupDefaults, "", 1000});
    struct Case {
        const char* what;
        bool holds_the_point;  // FASTECHO.CFG holds 2:240/5.17 already
        bool remove;
        std::vector<std::string> extra_args;
        const char* idempotent;  // QUILDAR_IDEMPOTENT, or nullptr
        int code;
        std::string ends_with;
        std::function<void(Config&, support::TempDir&)> spoil = nullptr;
    };
    const Case cases[] = {
        {"add, there already", true, false, {}, "1", 0, there + cp437(": nichts hinzuzufügen.\n")},
        {"add, there already, dry run",
         true,
         false,
         {"--dry-run"},
         "1",
         0,
         there + cp437(": nichts hinzuzufügen.\n")},
        {"removal, gone already", false, true, {}, "ja", 0, gone + ": nichts zu entfernen.\n"},
        {"removal, gone already, dry run",
         false,
         true,
         {"--dry-run"},
         "1",
         0,
         gone + ": nichts zu entfernen.\n"},
        {"add, \"0\" asks for nothing",
         true,
         false,
         {},
         "0",
         22,
         there + "; ein zweiter wird nicht angelegt.\n"},
        {"add, not asked",
         true,
         false,
         {},
         nullptr,
         22,
         there + "; ein zweiter wird nicht angelegt.\n"},
        {"removal, not asked", false, true, {}, nullptr, 17, gone + ".\n"},
        {"add, a FastEcho flag stays",
         true,
         false,
         {},
         "1",
         18,
         "Sekunden noch: Abbruch (FLAG_WARTEZEIT=).\n",
         [](Config&, support::TempDir& d) { d.write("flags/febusy.2", ""); }},
        {"add, FastEcho's node table full",
         true,
         false,
         {},
         "1",
         15,
         cp437(" Bitte die Zahl der Nodes in FastEchos eigenem Setup erhöhen.\n"),
         [](Config& c, support::TempDir&) { c.max_nodes = 3; }},
        {"removal, the group defaults unreadable",
         false,
         true,
         {},
         "1",
         21,
         cp437(" sind nicht lesbar; ohne sie kann kein Eintrag entfernt werden!\n"),
         [&](Config& c, support::TempDir&) { c = bad_blocks; }},
        {"add, the default entry missing",
         true,
         false,
         {},
         "1",
         9,
         "\nDer Default-Pointeintrag 2:240/5.0 konnte nicht gefunden werden.\n",
         [](Config& c, support::TempDir&) { c.nodes.erase(c.nodes.begin()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        Config file = cfg;
        if (c.spoil) c.spoil(file, dir);
        if (c.holds_the_point) file.nodes.push_back(sample_added());
        dir.write("FASTECHO.CFG", morvane_test::fastecho::build(file));
        fs::create_directories(dir / "flags");
        auto lines = control_lines();
        lines.push_back("Flag_Dir=flags");
        lines.push_back("Flag_Wartezeit=0");
        dir.write("morvane.cfg", join(lines));
        const auto before = snapshot(dir);
        age(dir / "flags");
        std::vector<std::string> args = c.extra_args;
        if (c.remove) args.push_back("--remove");
        args.push_back("morvane.cfg");
        support::RunOptions o;
        if (c.idempotent) o.env.emplace_back("QUILDAR_IDEMPOTENT", c.idempotent);
        auto r = morvane(dir, args, o);
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        std::string want = c.ends_with;
        if (want.find("@/") != std::string::npos) want.replace(want.find("@/"), 2, full(dir));
        EXPECT_TRUE(r.out.ends_with(want)) << r.out;
        EXPECT_EQ(r.out.find("- Name:"), std::string::npos) << "an entry is shown\n" << r.out;
        EXPECT_EQ(r.out.find("Probelauf"), std::string::npos) << r.out;
        EXPECT_EQ(changed(before, snapshot(dir)), "");
        // a run not asked raises its flag and takes it down again, as ever
        if (c.idempotent && std::string(c.idempotent) != "0") {
            EXPECT_TRUE(untouched_since_aged(dir / "flags")) << "a flag was raised";
        }
        EXPECT_TRUE(names_in(dir / "flags").size() <= 1);  // a planted FastEcho flag at most
    }

    // something to do: the run goes on as if it had not been asked, word for word
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removal" : "add");
        std::string out[2];
        for (int asked = 0; asked < 2; ++asked) {
            support::TempDir dir;
            Config file = cfg;
            if (remove) file.nodes.push_back(sample_added());
            dir.write("FASTECHO.CFG", morvane_test::fastecho::build(file));
            fs::create_directory(dir / "flags");
            auto lines = control_lines();
            lines.push_back("Flag_Dir=flags");
            dir.write("morvane.cfg", join(lines));
            support::RunOptions o;
            if (asked) o.env.emplace_back("QUILDAR_IDEMPOTENT", "1");
            std::vector<std::string> args{"morvane.cfg"};
            if (remove) args.insert(args.begin(), "--remove");
            auto r = morvane(dir, args, o);
            EXPECT_EQ(r.exit_code, 0) << r.out;
            out[asked] = r.out;
            Config want = cfg;
            if (!remove) want.nodes.push_back(sample_added());
            EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"),
                                                 morvane_test::fastecho::build(want)));
            EXPECT_TRUE(names_in(dir / "flags").empty());
        }
        EXPECT_EQ(out[1], out[0]);
    }
}

// --remove never takes out the default entry, every later add's template: when the control
// file names it as the address to remove, the run ends with 23 before anything is written,
// in a dry run and with QUILDAR_IDEMPOTENT too (even when the file has no such entry). A
// default address the control file names is read as an add reads it (7); one it does not
// name, or names with an empty value, lets the removal go on.
TEST(MorvaneRemove, TheDefaultEntryIsNeverRemoved) {
    // the first group default links the default entry, the second both entries
    const std::string old = morvane_test::fastecho::build(structured_config({{0}, {0, 1}}));
    const std::vector<Node> point3_only{morvane_test::kPoint3};
    const std::string removed =
        morvane_test::fastecho::build(structured_config({{}, {0}}, &point3_only));
    // the add's own control file with the default entry's address, as a removal script
    // may write it
    auto add_lines = control_lines();
    add_lines.push_back("Pointnummer=2:240/5.0");  // a point part of its own: 17 would stay
    const std::string refusal =
        "\nDer Eintrag 2:240/5.0 ist der Default-Pointeintrag aus '@/remove.cfg' (DEFAULT_POINT=), "
        "die Vorlage jedes neuen Points: er wird nicht entfernt.\n";
    auto removal = [](const std::string& point, const std::string& default_line) {
        return join({"FastEcho.CFG=FASTECHO.CFG", "Pointnummer=" + point, default_line});
    };
    const struct {
        const char* what;
        std::string control;
        bool dry_run;
        const char* idempotent;
        int code;
        std::string ends_with;
        std::string after;
    } cases[] = {
        {"the add's control file", join(add_lines), false, nullptr, 23, refusal, old},
        {"named", removal("2:240/5", "DEFAULT_POINT=2:240/5.0"), false, nullptr, 23, refusal, old},
        {"named, dry run", removal("2:240/5", "Default_Point=2:240/5"), true, nullptr, 23, refusal,
         old},
        {"named, idempotent", removal("2:240/5", "Default_Point=2:240/5"), false, "1", 23, refusal,
         old},
        {"named, not in the file, idempotent", removal("2:240/7", "Default_Point=2:240/7"), false,
         "1", 23,
         "\nDer Eintrag 2:240/7.0 ist der Default-Pointeintrag aus '@/remove.cfg' "
         "(DEFAULT_POINT=), die Vorlage jedes neuen Points: er wird nicht entfernt.\n",
         old},
        {"an incomplete default address", removal("2:240/5", "Default_Point=2:240"), false, nullptr,
         7, "\nKeinen Default-Pointeintrag in '@/remove.cfg' angegeben (DEFAULT_POINT=z:n/n.p).\n",
         old},
        {"an empty default address names none", removal("2:240/5", "Default_Point="), false,
         nullptr, 0, "\n\nOk.\nftn-Adresse 2:240/5.0 entfernt.\n", removed},
        {"another default address", removal("2:240/5", "Default_Point=2:240/5.3"), false, nullptr,
         0, "\n\nOk.\nftn-Adresse 2:240/5.0 entfernt.\n", removed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        dir.write("FASTECHO.CFG", old);
        dir.write("remove.cfg", c.control);
        const auto before = snapshot(dir);
        support::RunOptions o;
        if (c.idempotent) o.env.emplace_back("QUILDAR_IDEMPOTENT", c.idempotent);
        std::vector<std::string> args{"--remove", "remove.cfg"};
        if (c.dry_run) args.insert(args.begin(), "--dry-run");
        auto r = morvane(dir, args, o);
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        std::string want = c.ends_with;
        if (want.find("@/") != std::string::npos) want.replace(want.find("@/"), 2, full(dir));
        EXPECT_TRUE(r.out.ends_with(want)) << r.out;
        EXPECT_TRUE(morvane_test::same_bytes(dir.read("FASTECHO.CFG"), c.after));
        if (c.code != 0) {
            EXPECT_EQ(changed(before, snapshot(dir)), "");
        }
    }
}

}  // namespace
