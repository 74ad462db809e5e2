// The node file and the index are each written whole beside themselves and put in place in
// one step: names planted at TAMBROOK's temporary file and backup, files behind links to
// another file system, a file-size limit and read-only files each leave both files whole,
// and nothing is written through a planted name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "run.h"
#include "tests/run_fixtures.h"

namespace tambrook {
namespace {

namespace fs = std::filesystem;
using namespace testing::run;
using testing::index_entry;
using testing::node_record;
using testing::same_bytes;

constexpr char kTemp[] = "tambrook.$$$";

using support::as_kept;
using support::mode_of;
using support::set_mode;

bool present(const fs::path& p) {
    return fs::exists(fs::symlink_status(p));
}

// The node, and what a run that adds kNew leaves.
struct Node {
    ThreeRecords three;
    std::string added() const { return three.fix() + new_record(three.r1, kNew); }
    std::string index_after() const {
        return index_entry(kThird, 2) + index_entry(kNew, 3) + index_entry(kFirst, 0) +
               index_entry(kDefault, 1);
    }
    void lay_out(const TempDir& dir) const {
        three.lay_out(dir);
        dir.write("T.CFG", control(""));
    }
};

TEST(TambrookSafety, NamesPlantedAtTheTemporaryFileAndTheBackup) {
    enum class Plant {
        LinkToOther,
        LinkToNodeFile,
        LinkToIndex,
        Dangling,
        HardToOther,
        HardToNodeFile
    };
    const struct {
        const char* what;
        Plant plant;
    } plants[] = {
        {"a symbolic link to another file", Plant::LinkToOther},
        {"a symbolic link to NODEFILE.FIX", Plant::LinkToNodeFile},
        {"a symbolic link to NODEFILE.IDX", Plant::LinkToIndex},
        {"a dangling symbolic link", Plant::Dangling},
        {"a hard link to another file", Plant::HardToOther},
        {"a hard link to NODEFILE.FIX", Plant::HardToNodeFile},
    };
    const Node node;
    for (const char* name : {kTemp, "NODEFILE.BAK"}) {
        for (const auto& p : plants) {
            SCOPED_TRACE(std::string(name) + " is " + p.what);
            TempDir dir;
            node.lay_out(dir);
            dir.write("victim", "do not touch");
            set_mode(dir / "victim", 0640);
            const fs::path at = dir / name;
#ifdef _WIN32
            // a symbolic link needs a right of its own on Windows: the hard links stand for
            // the planted names there
            if (p.plant != Plant::HardToOther && p.plant != Plant::HardToNodeFile) continue;
#endif
            switch (p.plant) {
                case Plant::LinkToOther:
                    fs::create_symlink(dir / "victim", at);
                    break;
                case Plant::LinkToNodeFile:
                    fs::create_symlink("NODEFILE.FIX", at);
                    break;
                case Plant::LinkToIndex:
                    fs::create_symlink("NODEFILE.IDX", at);
                    break;
                case Plant::Dangling:
                    fs::create_symlink(dir / "nowhere", at);
                    break;
                case Plant::HardToOther:
                    fs::create_hard_link(dir / "victim", at);
                    break;
                case Plant::HardToNodeFile:
                    fs::create_hard_link(dir / "NODEFILE.FIX", at);
                    break;
            }
            support::RunResult r = tambrook(dir);
            ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
            EXPECT_EQ(dir.read("victim"), "do not touch");
            EXPECT_EQ(mode_of(dir / "victim"), as_kept(0640));
            EXPECT_FALSE(present(dir / "nowhere"));
            EXPECT_FALSE(fs::is_symlink(dir / "NODEFILE.FIX"));
            EXPECT_FALSE(fs::is_symlink(dir / "NODEFILE.IDX"));
            EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), node.added()));
            EXPECT_TRUE(same_bytes(dir.read("NODEFILE.IDX"), node.index_after()));
            // the backup is the old node file, a file of its own name
            EXPECT_FALSE(fs::is_symlink(dir / "NODEFILE.BAK"));
            EXPECT_TRUE(same_bytes(dir.read("NODEFILE.BAK"), node.three.fix()));
            EXPECT_FALSE(present(dir / kTemp));
        }
    }
}

// Node file and index behind symbolic links to another file system: each is replaced
// beside its real file, the links stay, the backup is a copy where no link can reach.
TEST(TambrookSafety, FilesBehindLinksToAnotherFileSystem) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and /dev/shm are POSIX's";
#endif
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm on this machine";
    support::set_env("TMPDIR", "/dev/shm");
    auto shm = std::make_unique<TempDir>();
    support::set_env("TMPDIR", nullptr);
    const Node node;
    TempDir dir;
    support::write_file(shm->path() / "NODEFILE.FIX", node.three.fix());
    support::write_file(shm->path() / "NODEFILE.IDX", node.three.idx());
    set_mode(shm->path() / "NODEFILE.FIX", 0640);
    fs::create_symlink(shm->path() / "NODEFILE.FIX", dir / "NODEFILE.FIX");
    fs::create_symlink(shm->path() / "NODEFILE.IDX", dir / "NODEFILE.IDX");
    dir.write("T.CFG", control(""));

    support::RunResult r = tambrook(dir);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "NODEFILE.FIX"));
    EXPECT_TRUE(fs::is_symlink(dir / "NODEFILE.IDX"));
    EXPECT_TRUE(same_bytes(support::read_file(shm->path() / "NODEFILE.FIX"), node.added()));
    EXPECT_TRUE(same_bytes(support::read_file(shm->path() / "NODEFILE.IDX"), node.index_after()));
    EXPECT_EQ(mode_of(shm->path() / "NODEFILE.FIX"), 0640u);
    EXPECT_TRUE(same_bytes(dir.read("NODEFILE.BAK"), node.three.fix()));
    EXPECT_FALSE(present(dir / kTemp));
    EXPECT_FALSE(present(shm->path() / kTemp));
}

// Runs TAMBROOK under a file-size limit of `blocks` 512-byte blocks (POSIX sh's unit).
support::RunResult tambrook_limited(const TempDir& dir, long blocks,
                                    const std::vector<std::string>& args) {
    support::RunOptions o;
    o.cwd = dir.path();
    std::vector<std::string> sh = {"-c", "ulimit -f " + std::to_string(blocks) + "; exec \"$@\"",
                                   "sh", support::program("tambrook").string()};
    sh.insert(sh.end(), args.begin(), args.end());
    return support::run("/bin/sh", sh, o);
}

// A file-size limit cuts the new node file short: the write fails like a full disk (no
// signal), the index written before it is taken back, and both files are the old ones.
TEST(TambrookSafety, FileSizeLimitLeavesBothFilesOld) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit of a process (sh's ulimit -f)";
#endif
    // five records: 1,940 bytes; four blocks (2,048 bytes) hold them, not a sixth
    std::string fix = node_record(kDefault, "Default", "DefPw", 1);
    std::string idx;
    for (std::uint16_t i = 0; i < 4; ++i)
        fix += node_record({3, 3, 3, i}, "P", "pw", static_cast<std::uint8_t>(i + 2));
    idx = index_entry(kDefault, 0);
    for (std::uint16_t i = 0; i < 4; ++i)
        idx += index_entry({3, 3, 3, i}, static_cast<std::uint16_t>(i + 1));
    const struct {
        const char* what;
        long blocks;
        std::vector<std::string> args;
        std::string control;
        const char* message;
    } cases[] = {
        {"add", 4, {"T.CFG"}, control(""), "Neuer Point-Eintrag kann nicht geschrieben werden"},
        {"remove",
         2,
         {"--remove", "T.CFG"},
         "POINTNUMMER=3:3/3.0\r\n",
         "Point-Eintrag kann nicht gel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("NODEFILE.FIX", fix);
        dir.write("NODEFILE.IDX", idx);
        dir.write("T.CFG", c.control);
        support::RunResult r = tambrook_limited(dir, c.blocks, c.args);
        EXPECT_EQ(r.exit_code, kWriteFailed) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Fertig"), std::string::npos);
        EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), fix));
        EXPECT_TRUE(same_bytes(dir.read("NODEFILE.IDX"), idx));
        EXPECT_FALSE(present(dir / "NODEFILE.BAK"));
        EXPECT_FALSE(present(dir / kTemp));
    }
}

// Files without write permission are refused, whoever runs TAMBROOK (the mode bits count),
// and a second name for the node file in the index's place is refused without waiting
// for itself.
TEST(TambrookSafety, ReadOnlyOrSharedFilesAreRefused) {
    const Node node;
    const struct {
        const char* what;
        const char* file;  // the read-only file, or how the index names the node file
        int code;
        const char* message;
    } cases[] = {
        {"read-only node file", "NODEFILE.FIX", kReadOnly, "/NODEFILE.FIX ist schreibgesch"},
        {"read-only index", "NODEFILE.IDX", kReadOnly, "/NODEFILE.IDX ist schreibgesch"},
        {"index a hard link to the node file", "hard", kIndexFailed,
         "/NODEFILE.IDX ist dieselbe Datei wie "},
        {"index a symbolic link to the node file", "symbolic", kIndexFailed,
         "/NODEFILE.IDX ist dieselbe Datei wie "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        node.lay_out(dir);
        const bool linked = c.code == kIndexFailed;
#ifdef _WIN32
        // a symbolic link needs a right of its own on Windows
        if (std::string(c.file) == "symbolic") continue;
#endif
        if (!linked) {
            set_mode(dir / c.file, 0444);
        } else {
            fs::remove(dir / "NODEFILE.IDX");
            if (std::string(c.file) == "hard")
                fs::create_hard_link(dir / "NODEFILE.FIX", dir / "NODEFILE.IDX");
            else
                fs::create_symlink("NODEFILE.FIX", dir / "NODEFILE.IDX");
        }
        support::RunOptions o;
        o.cwd = dir.path();
        o.timeout_seconds = 20;
        support::RunResult r = support::run(support::program("tambrook"), {"T.CFG"}, o);
        EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
        EXPECT_NE(r.err.find(support::native(c.message)), std::string::npos) << r.err;
        EXPECT_TRUE(same_bytes(dir.read("NODEFILE.FIX"), node.three.fix()));
        if (!linked) {
            EXPECT_TRUE(same_bytes(dir.read("NODEFILE.IDX"), node.three.idx()));
            EXPECT_EQ(mode_of(dir / c.file), 0444u);
        }
        EXPECT_FALSE(present(dir / "NODEFILE.BAK"));
        EXPECT_FALSE(present(dir / kTemp));
    }
}

// A new index may be read by whoever may read the node file; the node file and an old
// index keep their permission bits.
TEST(TambrookSafety, ModesOfTheNewFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps no permission bits but read-only";
#endif
    const Node node;
    TempDir dir;
    node.lay_out(dir);
    fs::remove(dir / "NODEFILE.IDX");
    set_mode(dir / "NODEFILE.FIX", 0644);
    ASSERT_EQ(tambrook(dir).exit_code, 0);
    EXPECT_EQ(mode_of(dir / "NODEFILE.FIX"), 0644u);
    EXPECT_EQ(mode_of(dir / "NODEFILE.IDX"), 0644u);
    set_mode(dir / "NODEFILE.IDX", 0600);
    dir.write("NEXT.CFG", control("", "1:234/56.8"));  // another point: kNew is there now
    ASSERT_EQ(tambrook(dir, {"NEXT.CFG"}).exit_code, 0);
    EXPECT_EQ(mode_of(dir / "NODEFILE.IDX"), 0600u);
}

}  // namespace
}  // namespace tambrook
