// The session file is written whole beside itself and put in place in one step: names
// planted at ZELM's temporary file, a file behind a link to another file system, a
// file-size limit and a read-only file each leave it whole, and nothing is written through
// a planted name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "examples/generator/fixtures.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using support::RunResult;
using support::TempDir;
namespace frontdoor = fixtures::frontdoor;

constexpr char kFile[] = "PASSWORD.FD";
constexpr char kTemp[] = "zelm.$$$";

// A record as FrontDoor may leave it: bytes behind the password's NUL and a status other
// than 1, which a move must carry over unchanged.
std::string old_record(const fixtures::Address& a, const std::string& password) {
    return fixtures::frontdoor::record({a, password, "junk####", 0x20});
}

RunResult zelm(const TempDir& dir, const std::vector<std::string>& args) {
    support::RunOptions o;
    o.cwd = dir.path();
    return support::run(support::program("zelm"), args, o);
}

// Runs ZELM under a file-size limit of `blocks` 512-byte blocks (the unit of POSIX sh's
// ulimit -f).
RunResult zelm_limited(const TempDir& dir, long blocks, const std::vector<std::string>& args) {
    support::RunOptions o;
    o.cwd = dir.path();
    std::vector<std::string> sh = {"-c", "ulimit -f " + std::to_string(blocks) + "; exec \"$@\"",
                                   "sh", support::program("zelm").string()};
    sh.insert(sh.end(), args.begin(), args.end());
    return support::run("/bin/sh", sh, o);
}

using support::mode_of;
using support::set_mode;

const std::string kA = old_record({1, 2, 3, 4}, "aaa");
const std::string kB = old_record({2, 240, 5, 17}, "bbb");
const std::string kC = old_record({1, 2, 3, 5}, "ccc");

// Whatever stands at the temporary file's name is removed, never written through.
TEST(ZelmSafety, NamesPlantedAtTheTemporaryFile) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string after;
    } changes[] = {
        {"ADD",
         {kFile, "ADD", "4:5/6.7", "secret"},
         kA + kB + frontdoor::record({{4, 5, 6, 7}, "secret", "", 1})},
        {"DEL", {kFile, "DEL", "2:240/5.17"}, kA},
    };
    enum class Plant { LinkToOther, LinkToProduct, Dangling, HardLinkToOther, Folder };
    const struct {
        const char* what;
        Plant plant;
    } plants[] = {
        {"a symbolic link to another file", Plant::LinkToOther},
        {"a symbolic link to the session file itself", Plant::LinkToProduct},
        {"a dangling symbolic link", Plant::Dangling},
        {"a hard link to another file", Plant::HardLinkToOther},
        {"a folder", Plant::Folder},
    };
    for (const auto& c : changes) {
        for (const auto& p : plants) {
            SCOPED_TRACE(std::string(c.what) + " with " + p.what);
#ifdef _WIN32
            // a symbolic link needs a right of its own on Windows: the hard link and the
            // folder stand for the planted names there
            if (p.plant != Plant::HardLinkToOther && p.plant != Plant::Folder) continue;
#endif
            TempDir dir;
            dir.write(kFile, kA + kB);
            dir.write("victim", "do not touch");
            set_mode(dir / "victim", 0640);
            const unsigned victim_mode = mode_of(dir / "victim");
            switch (p.plant) {
                case Plant::LinkToOther:
                    fs::create_symlink(dir / "victim", dir / kTemp);
                    break;
                case Plant::LinkToProduct:
                    fs::create_symlink(kFile, dir / kTemp);
                    break;
                case Plant::Dangling:
                    fs::create_symlink(dir / "nowhere", dir / kTemp);
                    break;
                case Plant::HardLinkToOther:
                    fs::create_hard_link(dir / "victim", dir / kTemp);
                    break;
                case Plant::Folder:
                    fs::create_directory(dir / kTemp);
                    break;
            }
            RunResult r = zelm(dir, c.args);
            EXPECT_EQ(dir.read("victim"), "do not touch");
            EXPECT_EQ(mode_of(dir / "victim"), victim_mode);
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere")));
            EXPECT_FALSE(fs::is_symlink(dir / kFile));
            if (p.plant == Plant::Folder) {
                // a folder is not removed: the run is refused and says so
                EXPECT_EQ(r.exit_code, 10) << r.out;
                EXPECT_NE(r.out.find(kTemp), std::string::npos) << r.out;
                EXPECT_EQ(dir.read(kFile), kA + kB);
                EXPECT_TRUE(fs::is_directory(dir / kTemp));
                continue;
            }
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_EQ(dir.read(kFile), c.after);
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / kTemp)));
        }
    }
}

// The session file behind a symbolic link to another file system: the new file is made
// beside the real one, so the rename never crosses file systems, and the link stays.
TEST(ZelmSafety, SessionFileBehindALinkToAnotherFileSystem) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and /dev/shm are POSIX's";
#else
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm on this machine";
    support::set_env("TMPDIR", "/dev/shm");
    auto shm = std::make_unique<TempDir>();
    support::set_env("TMPDIR", nullptr);
    TempDir dir;
    const fs::path real = shm->path() / "PASSWORD.FD";
    support::write_file(real, kA + kB + kC);
    set_mode(real, 0640);
    fs::create_symlink(real, dir / kFile);

    RunResult r = zelm(dir, {kFile, "ADD", "4:5/6.7", "pw"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    r = zelm(dir, {kFile, "DEL", "2:240/5.17"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(fs::is_symlink(dir / kFile));
    EXPECT_EQ(support::read_file(real), kA + kC + frontdoor::record({{4, 5, 6, 7}, "pw", "", 1}));
    EXPECT_EQ(mode_of(real), 0640u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(shm->path() / kTemp)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / kTemp)));
#endif
}

// A file-size limit cuts the new file short: the write fails like a full disk (no signal),
// the old file stands and no temporary file is left.
TEST(ZelmSafety, FileSizeLimitLeavesTheOldFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit of a process (sh's ulimit -f)";
#endif
    // 512 records: 9,216 bytes, eighteen blocks of 512
    std::string before;
    for (int i = 0; i < 512; ++i)
        before += old_record({3, 1, static_cast<std::uint16_t>(i), 0}, "p");
    const struct {
        const char* what;
        long blocks;
        std::vector<std::string> args;
    } cases[] = {
        // room for the old records, not for the new one
        {"ADD", 18, {kFile, "ADD", "4:5/6.7", "pw"}},
        {"ADD!", 18, {kFile, "ADD!", "4:5/6.7", "pw"}},
        // the new file, shorter than the old one, is cut short as well
        {"DEL", 10, {kFile, "DEL", "3:1/0.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(kFile, before);
        RunResult r = zelm_limited(dir, c.blocks, c.args);
        EXPECT_EQ(r.exit_code, 10) << r.out << r.err;
        EXPECT_NE(r.out.find("Writing not successful"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("File left unchanged"), std::string::npos) << r.out;
        EXPECT_EQ(dir.read(kFile), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / kTemp)));
    }
}

// A file without write permission is refused, whoever runs ZELM (the mode bits count).
TEST(ZelmSafety, ReadOnlySessionFileIsRefused) {
    for (const char* action : {"ADD", "ADD!", "DEL"}) {
        SCOPED_TRACE(action);
        TempDir dir;
        dir.write(kFile, kA + kB);
        set_mode(dir / kFile, 0444);
        RunResult r = zelm(dir, {kFile, action, "1:2/3.4", "pw"});
        EXPECT_EQ(r.exit_code, 15);
        EXPECT_NE(r.out.find("Die Datei: " + (dir / kFile).string()), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("File is read-only, nothing changed."), std::string::npos) << r.out;
        EXPECT_EQ(dir.read(kFile), kA + kB);
        EXPECT_EQ(mode_of(dir / kFile), 0444u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / kTemp)));
    }
}

// The new file keeps the old one's permission bits; a file ADD! makes is its owner's only.
TEST(ZelmSafety, ModesOfTheNewFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps no permission bits but read-only";
#endif
    TempDir dir;
    dir.write(kFile, kA);
    set_mode(dir / kFile, 0604);
    ASSERT_EQ(zelm(dir, {kFile, "ADD", "4:5/6.7", "pw"}).exit_code, 0);
    EXPECT_EQ(mode_of(dir / kFile), 0604u);
    ASSERT_EQ(zelm(dir, {"NEW.FD", "ADD!", "4:5/6.7", "pw"}).exit_code, 0);
    EXPECT_EQ(mode_of(dir / "NEW.FD"), 0600u);
}

}  // namespace
