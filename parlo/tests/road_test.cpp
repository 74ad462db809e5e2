// End-to-end runs of the built program for what an unattended run on a real node meets:
// links planted at PARLO's own names, a node file on another file system, a file-size
// limit, a read-only node file, values carrying any bytes, the removal of a link and the
// dry run.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "run_fixture.h"
#include "tests/support/support.h"

namespace {

using namespace parlo_test;
namespace fs = std::filesystem;

using support::as_kept;
using support::mode_of;
using support::set_mode;

const std::string kVictim = "a file of somebody else's\n";

class ParloSafety : public ParloRun {
  protected:
    void SetUp() override {
        ParloRun::SetUp();
        dir.write("victim.txt", kVictim);
        set_mode(dir / "victim.txt", 0640);
        nodes(old_records);
    }

    // The victim is as it was, and nothing was created where a dangling link pointed.
    void expect_victim_untouched() {
        EXPECT_EQ(dir.read("victim.txt"), kVictim);
        EXPECT_EQ(mode_of(dir / "victim.txt"), as_kept(0640));
        EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
    }

    std::string old_file() const { return header() + joined(old_records); }

    const std::vector<std::string> old_records{link({1, 1, 1, 0}, 1), link({1, 1, 2, 0}, 2)};
};

// What a planted name leads to: another file, the node file itself, nothing at all.
struct Plant {
    const char* label;
    std::function<void(const fs::path& at, const fs::path& dir)> make;
};

const Plant kPlants[] = {
    {"link to another file",
     [](auto& at, auto& dir) { fs::create_symlink(dir / "victim.txt", at); }},
    {"link to NODES.DAT", [](auto& at, auto& dir) { fs::create_symlink(dir / "NODES.DAT", at); }},
    {"dangling link", [](auto& at, auto& dir) { fs::create_symlink(dir / "nowhere.txt", at); }},
    {"hard link to another file",
     [](auto& at, auto& dir) { fs::create_hard_link(dir / "victim.txt", at); }},
    {"hard link to NODES.DAT",
     [](auto& at, auto& dir) { fs::create_hard_link(dir / "NODES.DAT", at); }},
};

bool is_hard_link(const Plant& plant) {
    return std::string_view(plant.label).starts_with("hard");
}

TEST_F(ParloSafety, NothingIsWrittenThroughTheTemporaryName) {
    for (const Plant& plant : kPlants) {
        SCOPED_TRACE(plant.label);
#ifdef _WIN32
        // a symbolic link needs a right of its own on Windows: the hard links stand for
        // the planted names there
        if (!is_hard_link(plant)) continue;
#endif
        nodes(old_records);
        plant.make(dir / "PARLO.$$$", dir.path());
        auto r = parlo(kArgs);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        expect_victim_untouched();
        // NODES.DAT is a file of its own again, with the new link first
        EXPECT_FALSE(fs::is_symlink(dir / "NODES.DAT"));
        EXPECT_EQ(fs::hard_link_count(dir / "NODES.DAT"), 1u);
        const std::string file = dir.read("NODES.DAT");
        ASSERT_EQ(file.size(), 4 * kRecord);
        EXPECT_EQ(support::get_u16(record_at(file, 0), 3), 345);
        EXPECT_EQ(file.substr(2 * kRecord), joined(old_records));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "PARLO.$$$")));
        expect_no_semaphores();
    }
}

TEST_F(ParloSafety, NothingIsWrittenThroughASemaphoreName) {
    // what each plant at each semaphore name ends with
    auto code_for = [](std::string_view name, std::string_view plant) {
        const bool symlink = plant.find("hard") == std::string_view::npos;
        const bool dangling = plant == "dangling link";
        if (name == "PARLO.BSY") {
            // a symbolic link to a file is no semaphore a run made: it cannot be opened;
            // one that leads nowhere still takes the name from the exclusive create
            return symlink && !dangling ? 100 : 42;
        }
        // IMAIL.BSY is only looked at: a link that leads nowhere is no IMail at work
        return name == "IMAIL.BSY" && dangling ? 0 : 43;
    };
    for (const char* name : {"PARLO.BSY", "IMAIL.LCK", "IMAIL.BSY"}) {
        for (const Plant& plant : kPlants) {
            SCOPED_TRACE(std::string(name) + ", " + plant.label);
            const bool symlink = !is_hard_link(plant);
#ifdef _WIN32
            // a symbolic link needs a right of its own on Windows: the hard links stand for
            // the planted names there
            if (symlink) continue;
#endif
            const int code = code_for(name, plant.label);
            nodes(old_records);
            fs::remove(dir / "PARLO.LOG");
            plant.make(dir / name, dir.path());
            auto r = parlo(kArgs);
            EXPECT_EQ(r.exit_code, code) << r.out << r.err;
            expect_victim_untouched();
            // the planted name is somebody else's: it stays as it was
            EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name)));
            EXPECT_EQ(fs::is_symlink(dir / name), symlink);
            for (const char* other : {"PARLO.BSY", "IMAIL.LCK"}) {
                if (std::string(other) != name) {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / other))) << other;
                }
            }
            if (code != 0) {
                EXPECT_EQ(dir.read("NODES.DAT"), old_file());
                // the message names what stands in the way
                EXPECT_NE((r.out + r.err).find((dir / name).string()), std::string::npos)
                    << r.out << r.err;
            }
            fs::remove(dir / name);
        }
    }
}

TEST_F(ParloSafety, NodeFileBehindALinkToAnotherFileSystem) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and /dev/shm are POSIX's";
#else
    struct stat shm {
    }, here{};
    if (stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode) ||
        stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
        GTEST_SKIP() << "no /dev/shm on another file system here";
    }
    const fs::path elsewhere = "/dev/shm/parlo-test-" + std::to_string(getpid());
    fs::create_directories(elsewhere);
    support::write_file(elsewhere / "NODES.DAT", old_file());
    set_mode(elsewhere / "NODES.DAT", 0600);
    fs::remove(dir / "NODES.DAT");
    fs::create_symlink(elsewhere / "NODES.DAT", dir / "NODES.DAT");

    auto r = parlo(kArgs);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // the link stays a link; the file it names was replaced on its own file system
    EXPECT_TRUE(fs::is_symlink(dir / "NODES.DAT"));
    EXPECT_EQ(fs::read_symlink(dir / "NODES.DAT"), elsewhere / "NODES.DAT");
    const std::string file = support::read_file(elsewhere / "NODES.DAT");
    EXPECT_EQ(file.size(), 4 * kRecord);
    EXPECT_EQ(file.substr(2 * kRecord), joined(old_records));
    EXPECT_EQ(mode_of(elsewhere / "NODES.DAT"), 0600u);
    EXPECT_FALSE(fs::exists(elsewhere / "PARLO.$$$"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "PARLO.$$$")));
    fs::remove_all(elsewhere);
#endif
}

TEST_F(ParloSafety, FileSizeLimitLeavesTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit of a process (sh's ulimit -f)";
#endif
    std::vector<std::string> many;
    for (std::uint16_t i = 0; i < 20; ++i) many.push_back(link({1, 1, i, 0}, 3));
    nodes(many);
    const std::string before = dir.read("NODES.DAT");
    // a limit a little above the old file (512-byte blocks): the new one cannot be written
    const std::size_t blocks = before.size() / 512 + 1;
    std::vector<std::string> sh{"-c", "ulimit -f " + std::to_string(blocks) + "; exec \"$@\"", "sh",
                                support::program("parlo").string()};
    sh.insert(sh.end(), kArgs.begin(), kArgs.end());
    support::RunOptions o;
    o.unset_env = {"TASK"};
    o.env = {{"IMAIL", dir.path().string()}};
    auto r = support::run("/bin/sh", sh, o);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;  // a failure of its own, not a signal
    EXPECT_NE(r.err.find("PARLO.$$$"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("NODES.DAT"), before);
    expect_no_semaphores();
    const auto entries = log_entries();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[3].substr(0, 1), "!");
    EXPECT_EQ(entries[4], kEnd);
}

TEST_F(ParloSafety, ReadOnlyNodeFileIsRefused) {
    set_mode(dir / "NODES.DAT", 0444);
    for (const std::vector<std::string>& args :
         {kArgs, std::vector<std::string>{"--dry-run", "/A2:345/6.7", "/NX", "/PAx"},
          std::vector<std::string>{"--remove", "/A1:1/2"}}) {
        fs::remove(dir / "PARLO.LOG");
        auto r = parlo(args);
        EXPECT_EQ(r.exit_code, 52) << args[0];
        EXPECT_NE(r.err.find((dir / "NODES.DAT").string() + " is read-only"), std::string::npos)
            << r.err;
        EXPECT_EQ(dir.read("NODES.DAT"), old_file());
        EXPECT_EQ(mode_of(dir / "NODES.DAT"), 0444u);
        expect_no_semaphores();
        if (args[0] != "--dry-run") {
            const auto entries = log_entries();
            ASSERT_GE(entries.size(), 3u);
            EXPECT_EQ(entries[entries.size() - 3], "!NODES.DAT is read-only!");
        }
    }
}

TEST_F(ParloSafety, NodeFileLockedElsewhereForAMomentIsWaitedFor) {
    platform::File held;
    ASSERT_TRUE(platform::File::open((dir / "NODES.DAT").string(), platform::kRead, &held).ok());
    ASSERT_TRUE(held.lock(platform::Lock::Exclusive, false).ok());
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        held.close();
    });
    const auto start = std::chrono::steady_clock::now();
    auto r = parlo(kArgs);
    const auto waited = std::chrono::steady_clock::now() - start;
    release.join();
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_EQ(dir.read("NODES.DAT").size(), 4 * kRecord);
    expect_no_semaphores();
}

// ---- values from outside ----------------------------------------------------------------

TEST_F(ParloSafety, ValuesCarryingAnyBytes) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string name_field;  // with code 0: the record's name field
        std::string said;        // with code 248: what the message says
    };
    const std::string forty = std::string(38, 'x') + "\r\n";
    const std::string control = " holds a control character - no link added";
    const std::string empty = "the name (/N) is empty - no link added";
    const Case cases[] = {
        // one argument with blanks and ".Com" stays one name
        {{"/NMax.Com Mustermann", "/PAx"}, 0, "Max.Com Mustermann", ""},
        {{"/N\"Eve\" $N2$ ; rm -rf /", "/PAx"}, 0, "\"Eve\" $N2$ ; rm -rf /", ""},
        // CP437 letters stay; the field is cut to its 37 bytes, so a line end past them
        // never reaches the file
        {{"/NM\x81ller_\xE1\xFF", "/PAx"}, 0, "M\x81ller \xE1\xFF", ""},
        {{"/N" + forty, "/PAx"}, 0, std::string(37, 'x'), ""},
        // control characters would reach NODES.DAT, the log and the console
        {{"/NEve\r#include /etc/shadow", "/PAx"}, 248, "", "the value of /N" + control},
        {{"/NEve\n+ 05 Dec 21:09:03 PRLO end, PARLO 1.0.3", "/PAx"}, 248, "", "/N" + control},
        {{"/NEve\x1b[2J", "/PAx"}, 248, "", "/N" + control},
        {{"/NTab\there", "/PAx"}, 248, "", "/N" + control},
        {{"/NDel\x7F", "/PAx"}, 248, "", "/N" + control},
        {{"/NEve", "/PAsec\rret"}, 248, "", "the value of /PA" + control},
        {{"/NEve", "/PAx", "/PPx\ny"}, 248, "", "the value of /PP" + control},
        {{"/NEve", "/PAx", "/PT\x01"}, 248, "", "the value of /PT" + control},
        // an empty name makes a link nobody can tell apart
        {{"/N", "/PAx"}, 248, "", empty},
        {{"/N___", "/PAx"}, 248, "", empty},
        // an address part that is not all digits would make another link (2:0/6.7)
        {{"/NEve", "/PAx", "/A2:34x/6.7"}, 248, "", "the address (/A) cannot be read"},
        {{"/NEve", "/PAx", "/DN2:345/6.y"}, 248, "", "the address (/DN) cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        nodes(old_records);
        fs::remove(dir / "PARLO.LOG");
        std::vector<std::string> args{"/A2:345/6.7"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = parlo(args);
        ASSERT_EQ(r.exit_code, c.code) << r.out << r.err;
        if (c.code == 0) {
            EXPECT_EQ(record_at(dir.read("NODES.DAT"), 0).substr(9, 37),
                      Bytes().padded(c.name_field, 37).str());
            continue;
        }
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // refused before anything is written: no log, no semaphore, the old node file
        EXPECT_EQ(dir.read("NODES.DAT"), old_file());
        EXPECT_FALSE(dir.exists("PARLO.LOG"));
        expect_no_semaphores();
    }
}

TEST_F(ParloSafety, NamesTypedInUtf8) {
    support::RunOptions utf8 = options({}, {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    utf8.c_locale = false;
    auto r = parlo({"/A2:345/6.7", "/NJ\xC3\xB6rg M\xC3\xBCller", "/PAx"}, utf8);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(record_at(dir.read("NODES.DAT"), 0).substr(9, 37),
              Bytes().padded("J\x94rg M\x81ller", 37).str());

    // a character code page 437 cannot hold is refused, not guessed
    nodes(old_records);
    fs::remove(dir / "PARLO.LOG");
    r = parlo({"/A2:345/6.7", "/N\xE2\x82\xAC uro", "/PAx"}, utf8);
    EXPECT_EQ(r.exit_code, 248);
    EXPECT_NE(r.err.find("the value of /N holds a character that code page 437 cannot hold"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read("NODES.DAT"), old_file());
    EXPECT_FALSE(dir.exists("PARLO.LOG"));
}

// ---- the operator's conventions ----------------------------------------------------------

TEST_F(ParloSafety, HelpVersionAndUnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;      // a part of standard output
        std::string unknown;  // the option the message names
    };
    const Case cases[] = {
        {{"--help"}, 0, "The program recognizes the following commands:\n", ""},
        {{"--help"}, 0, "  --remove   remove the link", ""},
        {{"--version"}, 0, "PARLO 1.0.3\n", ""},
        {{"-h"}, 251, "The program recognizes the following commands:\n", "-h"},
        {{"--frobnicate", "/A1:2/3", "/NX", "/PAx"}, 251, "  /A  - AKA", "--frobnicate"},
        {{"--remove", "-x", "/A1:1/1"}, 251, "  /A  - AKA", "-x"},
    };
    support::TempDir empty;
    for (bool imail_set : {true, false}) {
        no_imail = !imail_set;  // and no IMAIL.CFG in the current directory
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args[0]);
            const auto before = snapshot();
            auto r = parlo(c.args, options(empty.path()));
            EXPECT_EQ(r.exit_code, c.code);
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
            if (!c.unknown.empty()) {
                EXPECT_NE(r.err.find("unknown option " + c.unknown + "\n"), std::string::npos)
                    << r.err;
            }
            EXPECT_EQ(snapshot(), before);  // nothing written
            EXPECT_TRUE(fs::is_empty(empty.path()));
        }
    }
    auto r = parlo({"--version"});
    EXPECT_EQ(r.out, "PARLO 1.0.3\n");  // no banner, no screen clearing
}

TEST_F(ParloSafety, WithoutImailTheMessageSaysSo) {
    no_imail = true;
    support::TempDir elsewhere;
    for (const auto& args : {std::vector<std::string>{}, kArgs}) {
        auto r = parlo(args, options(elsewhere.path()));
        EXPECT_EQ(r.exit_code, 40);
        EXPECT_NE(r.err.find("IMAIL is not set, and there is no " +
                             (elsewhere.path() / "IMAIL.CFG").string()),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("  /A  - AKA               [requiered]\n"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(ParloSafety, MessagesNameFullPaths) {
    // IMAIL given as a relative name: the messages still name the files in full
    fs::remove(dir / "NODES.DAT");
    auto r = parlo(kArgs, options(dir.path(), {{"IMAIL", "."}}));
    EXPECT_EQ(r.exit_code, 50);
    EXPECT_NE(
        r.out.find("NODES.DAT not found - aborting!\n  " + (dir / "NODES.DAT").string() + "\n"),
        std::string::npos)
        << r.out;
    fs::remove(dir / "IMAIL.CFG");
    r = parlo(kArgs, options(dir.path(), {{"IMAIL", "."}}));
    EXPECT_EQ(r.exit_code, 245);
    EXPECT_NE(r.err.find("IMAIL.CFG not found: " + (dir / "IMAIL.CFG").string()), std::string::npos)
        << r.err;
}

// ---- removing a link ---------------------------------------------------------------------

TEST_F(ParloSafety, RemoveGivesBackTheFileAsItWasBeforeTheAdd) {
    const std::string a = link({1, 1, 1, 0}, 1), b = link({1, 1, 2, 0}, 2),
                      c = link({1, 1, 3, 0}, 3), b2 = link({1, 1, 2, 0}, 4);
    struct Case {
        std::vector<std::string> records;
        std::vector<std::string> add;
        std::size_t added;  // records the add puts in
    };
    const Case cases[] = {
        {{a, b, c}, kArgs, 1},                                                // fresh, first
        {{}, kArgs, 1},                                                       // header only
        {{a, b, c}, {"/A2:345/6.7", "/NNew", "/PAx", "/DN1:1/2", "/S9"}, 1},  // copy of b
        {{b, a, b2}, {"/A2:345/6.7", "/NNew", "/PAx", "/DN1:1/2"}, 2},        // two copies
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.records.size());
        nodes(cs.records);
        set_mode(dir / "NODES.DAT", 0640);
        fs::remove(dir / "PARLO.LOG");
        const std::string before = dir.read("NODES.DAT");
        auto r = parlo(cs.add);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        ASSERT_EQ(dir.read("NODES.DAT").size(), before.size() + cs.added * kRecord);

        // the name and passwords are not needed; other switches may stand there
        r = parlo({"--remove", "/a2:345/6.7", "/L" + dir.path().string()});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(dir.read("NODES.DAT"), before);
        EXPECT_EQ(mode_of(dir / "NODES.DAT"), as_kept(0640));
        expect_no_semaphores();
        EXPECT_NE(r.out.find("removing link:\n  AKA: 2:345/6.7\n"), std::string::npos) << r.out;
        auto entries = log_entries();
        ASSERT_GE(entries.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(entries.end() - 4, entries.end()),
                  (std::vector<std::string>{kBegin, " removing link: 2:345/6.7", kEnd, ""}));
    }
}

TEST_F(ParloSafety, RemoveWhatIsNotThere) {
    struct Case {
        std::string file;
        std::string address;
        int code;
    };
    const std::string a = link({1, 1, 1, 0}, 1);
    const Case cases[] = {
        {header() + a, "/A1:1/2", 101},
        // a record behind the end mark is no link
        {header() + a + end_mark({0, 0, 0, 0}) + link({1, 1, 2, 0}, 2), "/A1:1/2", 101},
        {header() + a + "partial", "/A1:1/1", 51},
        {header().substr(0, 100), "/A1:1/1", 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " in " + std::to_string(c.file.size()));
        dir.write("NODES.DAT", c.file);
        fs::remove(dir / "PARLO.LOG");
        auto r = parlo({"--remove", c.address});
        EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
        EXPECT_EQ(dir.read("NODES.DAT"), c.file);
        expect_no_semaphores();
        if (c.code == 101) {
            EXPECT_NE(r.out.find("AKA not found - no link removed\n"), std::string::npos);
            EXPECT_EQ(log_entries()[2], "?AKA not found - no link removed");
        }
    }
    fs::remove(dir / "NODES.DAT");
    EXPECT_EQ(parlo({"--remove", "/A1:1/1"}).exit_code, 50);
    EXPECT_EQ(parlo({"--remove"}).exit_code, 251);  // the address is needed
}

// The default node is the template of every add with /DN: a removal whose /DN names the
// address to remove is refused with 102 before any semaphore is claimed (IMAIL.LCK standing
// there does not come into it), in a dry run and an idempotent run too. A /DN naming
// another link lets the removal go on.
TEST_F(ParloSafety, RemovingTheDefaultNodeIsRefused) {
    const std::string a = link({1, 1, 1, 0}, 1), b = link({1, 1, 2, 0}, 2);
    using Env = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* label;
        std::string file;
        std::vector<std::string> args;
        Env env;
        int code;
    };
    const Case cases[] = {
        {"refused", header() + a + b, {"--remove", "/A1:1/2", "/DN1:1/2"}, {}, 102},
        {"written otherwise", header() + a + b, {"--remove", "/a1:1/2.0", "/dn1:1/2"}, {}, 102},
        {"rehearsed", header() + a + b, {"--dry-run", "--remove", "/A1:1/2", "/DN1:1/2"}, {}, 102},
        {"idempotent, link there",
         header() + a + b,
         {"--remove", "/A1:1/2", "/DN1:1/2"},
         {{"QUILDAR_IDEMPOTENT", "1"}},
         102},
        {"idempotent, link gone",
         header() + a,
         {"--remove", "/A1:1/2", "/DN1:1/2"},
         {{"QUILDAR_IDEMPOTENT", "1"}},
         102},
        {"another default node", header() + a + b, {"--remove", "/A1:1/2", "/DN1:1/1"}, {}, 0},
        {"a default node no link carries",
         header() + a + b,
         {"--remove", "/A1:1/2", "/DN1:1/9"},
         {},
         0},
    };
    for (const Case& c : cases) {
        for (bool imail_busy : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (imail_busy ? ", IMail busy" : ""));
            dir.write("NODES.DAT", c.file);
            fs::remove(dir / "PARLO.LOG");
            if (imail_busy) dir.write("IMAIL.LCK", "IMail's");
            const auto before = snapshot();
            auto r = parlo(c.args, options({}, c.env));
            const int code = c.code == 0 && imail_busy ? 43 : c.code;
            EXPECT_EQ(r.exit_code, code) << r.out << r.err;
            if (code == 102) {
                EXPECT_NE(r.out.find("AKA 1:1/2.0 is the default node (/DN) - no link removed\n"),
                          std::string::npos)
                    << r.out;
                if (c.args[0] == "--dry-run") {
                    EXPECT_EQ(snapshot(), before);
                } else {
                    EXPECT_EQ(dir.read("NODES.DAT"), c.file);
                    EXPECT_EQ(
                        log_entries(),
                        (std::vector<std::string>{
                            kBegin, "?AKA 1:1/2.0 is the default node (/DN) - no link removed",
                            kEnd, ""}));
                }
            } else if (code == 0) {
                EXPECT_EQ(dir.read("NODES.DAT"), header() + a);
            }
            if (imail_busy) {
                EXPECT_EQ(dir.read("IMAIL.LCK"), "IMail's");
                fs::remove(dir / "IMAIL.LCK");
            }
            expect_no_semaphores();
        }
    }
}

// QUILDAR_IDEMPOTENT: an add of an address that is there, or a removal of one that no link
// carries, ends with 0, says so on the console and in the log, and changes nothing (a
// rehearsal shows the same instead of the record). Every other check comes first and keeps
// its code; 100 for a PARLO.BSY that cannot be opened stays 100.
TEST_F(ParloSafety, IdempotentRunsAcceptWhatIsDoneAlready) {
    const std::string a = link({1, 1, 1, 0}, 1), b = link({1, 1, 2, 0}, 2);
    const std::string dup = link({2, 345, 6, 7}, 3);
    const std::string there = "AKA 2:345/6.7 already there - nothing to add";
    const std::string gone = "AKA 1:1/2.0 not found - nothing to remove";
    using Env = std::vector<std::pair<std::string, std::string>>;
    const Env on{{"QUILDAR_IDEMPOTENT", "1"}};
    struct Case {
        const char* label;
        std::string file;        // "" for none
        const char* in_the_way;  // a folder standing at a semaphore's name, or nullptr
        std::vector<std::string> args;
        Env env;
        int code;
        std::string said;  // a line of the console and, with "?", of the log
    };
    const std::vector<std::string> remove{"--remove", "/A1:1/2"};
    const std::vector<std::string> with_dn{"/A2:345/6.7", "/NNew", "/PAx", "/DN1:1/1"};
    const Case cases[] = {
        {"add", header() + a + dup, nullptr, kArgs, on, 0, there},
        {"add with a default node", header() + dup + a, nullptr, with_dn, on, 0, there},
        {"removal", header() + a, nullptr, remove, on, 0, gone},
        {"removal behind the end mark", header() + a + end_mark({0, 0, 0, 0}) + b, nullptr, remove,
         on, 0, gone},
        {"rehearsed add",
         header() + a + dup,
         nullptr,
         kArgs,
         {{"QUILDAR_IDEMPOTENT", "yes"}, {"QUILDAR_DRYRUN", "1"}},
         0,
         there},
        {"rehearsed removal",
         header() + a,
         nullptr,
         {"--dry-run", "--remove", "/A1:1/2"},
         on,
         0,
         gone},
        // the other checks come first
        {"damaged behind the duplicate", header() + dup + a + "xyz", nullptr, kArgs, on, 51, ""},
        {"no default node", header() + dup + b, nullptr, with_dn, on, 103, ""},
        {"no node file", "", nullptr, kArgs, on, 50, ""},
        {"empty name", header() + dup, nullptr, {"/A2:345/6.7", "/N_", "/PAx"}, on, 248, ""},
        {"PARLO.BSY cannot be opened", header() + dup, "PARLO.BSY", kArgs, on, 100, ""},
        {"IMail busy", header() + dup, "IMAIL.BSY", kArgs, on, 43, ""},
        // "0" or empty asks for nothing
        {"variable 0",
         header() + a + dup,
         nullptr,
         kArgs,
         {{"QUILDAR_IDEMPOTENT", "0"}},
         100,
         "duplicate AKA - no link added"},
        {"variable empty",
         header() + a,
         nullptr,
         remove,
         {{"QUILDAR_IDEMPOTENT", ""}},
         101,
         "AKA not found - no link removed"},
        {"variable 0, damaged behind the duplicate",
         header() + dup + a + "xyz",
         nullptr,
         kArgs,
         {{"QUILDAR_IDEMPOTENT", "0"}},
         100,
         "duplicate AKA - no link added"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir / "NODES.DAT");
        fs::remove(dir / "PARLO.LOG");
        if (!c.file.empty()) dir.write("NODES.DAT", c.file);
        if (c.in_the_way) fs::create_directory(dir / c.in_the_way);
        const auto before = snapshot();
        auto r = parlo(c.args, options({}, c.env));
        EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
        if (!c.said.empty()) {
            EXPECT_NE(r.out.find(c.said + "\n"), std::string::npos) << r.out;
        }
        const bool rehearsed = std::string_view(c.label).starts_with("rehearsed");
        if (rehearsed) {
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(r.out.find("record"), std::string::npos) << r.out;  // no record shown
        } else {
            auto now = snapshot();
            now.erase("PARLO.LOG");
            EXPECT_EQ(now, before);
            if (!c.said.empty()) {
                const auto entries = log_entries();
                ASSERT_GE(entries.size(), 3u);
                EXPECT_EQ(std::vector<std::string>(entries.end() - 3, entries.end()),
                          (std::vector<std::string>{"?" + c.said, kEnd, ""}));
            }
        }
        if (c.in_the_way) fs::remove(dir / c.in_the_way);
    }
#ifndef _WIN32  // a symbolic link needs a right of its own on Windows
    // with nothing to do, no semaphore is created, not even for a moment: a link leading
    // nowhere at PARLO.BSY takes the name from the exclusive create of a run that claims it
    fs::create_symlink(dir / "nowhere.txt", dir / "PARLO.BSY");
    dir.write("NODES.DAT", header() + a + dup);
    EXPECT_EQ(parlo(kArgs, options({}, on)).exit_code, 0);
    EXPECT_EQ(parlo(remove, options({}, on)).exit_code, 0);
    EXPECT_EQ(parlo({"/A2:345/6.8", "/NNew", "/PAx"}, options({}, on)).exit_code, 42);
    EXPECT_EQ(dir.read("NODES.DAT"), header() + a + dup);
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
    fs::remove(dir / "PARLO.BSY");
#endif
    // what is not done yet is done as always
    dir.write("NODES.DAT", header() + a);
    auto r = parlo(kArgs, options({}, on));
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(dir.read("NODES.DAT").size(), 3 * kRecord);
    r = parlo({"--remove", "/A2:345/6.7"}, options({}, on));
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(dir.read("NODES.DAT"), header() + a);
    expect_no_semaphores();
}

// ---- the dry run -------------------------------------------------------------------------

TEST_F(ParloSafety, DryRunChangesNothingAndEndsAsTheRealRunWould) {
    const std::string a = link({1, 1, 1, 0}, 1), b = link({1, 1, 2, 0}, 2);
    const std::string dup = link({2, 345, 6, 7}, 3);
    struct Case {
        const char* label;
        std::string file;  // "" for none
        const char* flag;  // a semaphore standing in the way, or nullptr
        std::vector<std::string> args;
        int code;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> with_dn{"/A2:345/6.7", "/NNew_One", "/PAsecret", "/DN1:1/2"};
    const Case cases[] = {
        {"fresh",
         header() + a + b,
         nullptr,
         kArgs,
         0,
         {"new link, record 1 of ", "  Name                First Point",
          "  Arealink-Password   ******", "  Security            20"}},
        {"template",
         header() + a + b,
         nullptr,
         with_dn,
         0,
         {"new link, record 2", "template, record 3", "  AKA                 2:345/6.7",
          "  Name                New One"}},
        {"no template",
         header() + a,
         nullptr,
         with_dn,
         103,
         {"default node 1:1/2.0 not found - no link added"}},
        {"duplicate", header() + a + dup, nullptr, kArgs, 100, {"duplicate AKA"}},
        {"remove",
         header() + a + b,
         nullptr,
         {"--remove", "/A1:1/2"},
         0,
         {"link to remove, record 2 of ", "  AKA                 1:1/2.0"}},
        {"remove missing", header() + a, nullptr, {"--remove", "/A1:1/2"}, 101, {"AKA not found"}},
        {"damaged", header() + a + "x", nullptr, kArgs, 51, {}},
        {"no node file", "", nullptr, kArgs, 50, {"NODES.DAT not found"}},
        {"other run", header() + a, "PARLO.BSY", kArgs, 42, {"parlo running - aborted"}},
        {"imail busy", header() + a, "IMAIL.LCK", kArgs, 43, {"IMail is busy"}},
        {"imail busy too", header() + a, "IMAIL.BSY", kArgs, 43, {"IMail is busy"}},
        {"no log folder",
         header() + a,
         nullptr,
         {"/A2:345/6.7", "/NX", "/PAx", "/L" + (dir / "nosuch").string()},
         1,
         {}},
    };
    for (const Case& c : cases) {
        for (int way = 0; way < 2; ++way) {  // the option, or the variable QUILDAR sets
            SCOPED_TRACE(std::string(c.label) + (way ? " (QUILDAR_DRYRUN)" : " (--dry-run)"));
            fs::remove(dir / "NODES.DAT");
            fs::remove(dir / "PARLO.LOG");
            if (!c.file.empty()) dir.write("NODES.DAT", c.file);
            if (c.flag) dir.write(c.flag, "");
            const auto before = snapshot();
            std::vector<std::string> args = c.args;
            support::RunOptions o;
            if (way == 0) {
                args.insert(args.begin(), "--dry-run");
            } else {
                o.env = {{"QUILDAR_DRYRUN", "yes"}};
            }
            auto r = parlo(args, o);
            EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
            EXPECT_EQ(snapshot(), before);
            EXPECT_NE(r.out.find("dry run - no file is changed\n"), std::string::npos);
            for (const std::string& part : c.shown) {
                EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
            }
            EXPECT_EQ(r.out.find("SECRET"), std::string::npos);  // passwords masked

            // the real run ends with the same code
            auto real = parlo(c.args, o.env.empty() ? support::RunOptions{}
                                                    : options({}, {{"QUILDAR_DRYRUN", "0"}}));
            EXPECT_EQ(real.exit_code, c.code) << real.out << real.err;
            if (!c.shown.empty() && c.shown[0].starts_with("new link")) {
                EXPECT_NE(dir.read("NODES.DAT"), c.file);
            }
            if (c.flag) fs::remove(dir / c.flag);
        }
    }
}

}  // namespace
