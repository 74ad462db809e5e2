/*
 * Exercises Rewrite, which builds a new file beside the old one from copied, skipped and inserted
 * stretches and puts it in place at commit. A test opens a Rewrite, takes its steps in file order
 * and commits; the steps' results may go unchecked because the first fault sticks and commit
 * reports it. What most of the tests look at is the folder afterwards: the target holds the old or
 * the new content, the backup holds the old, and the temporary name is gone. The last tests cover
 * byte fields, ASCII case, lock files and control text.
 */
#include "platform/rewrite.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "gtest/gtest.h"
#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/cp437.h"
#include "tests/support/fault.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using platform::Rewrite;
using platform::RewriteOptions;
using platform::Status;

namespace {

// The i / 251 term shifts the letters by one after each 251 bytes. Without it the text would
// repeat every 26 bytes, and a copy taken from 26 bytes too far along would look right. For
// example, index 1 gives 'h', and index 251 gives (1757 + 1) % 26 = 16, which is 'q'.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// Uses lstat, so for a link the mode is the link's own. The mask removes the file type, and a name
// that cannot be examined gives 0.
mode_t mode_of(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Options as the programs give them (g++ wants every field of a designated initializer).
RewriteOptions opts(std::string temp, std::string backup = {}) {
    RewriteOptions o;
    o.temp_name = std::move(temp);
    o.backup = std::move(backup);
    return o;
}

// Takes and returns the options by value, so these helpers can be wrapped around opts() in a call.
// With wait off, open reports a held file as busy instead of waiting for it.
RewriteOptions without_waiting(RewriteOptions o) {
    o.wait = false;
    return o;
}

RewriteOptions creating(RewriteOptions o) {
    o.may_create = true;
    return o;
}

// The probe's change, as the expected new file.
std::string probe_change(const std::string& old) {
    // The old text must have at least 110 bytes, since substr throws beyond the end. From 200000
    // bytes it makes 100 + 9 + 199890 = 199999.
    return old.substr(0, 100) + "NEW-BYTES" + old.substr(110);
}

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
// path() gives the full name that Rewrite is opened with.
class RewriteTest : public ::testing::Test {
  protected:
    std::string path(const char* name) const { return (dir_ / name).string(); }
    support::TempDir dir_;
};

TEST_F(RewriteTest, CopyAndPatchStreamKeepsModeAndBackupAndLeavesNoTemporaryFile) {
    // a stretch long enough for the kernel copy, short ones through the buffers
    const std::string old = pattern(300000);
    dir_.write("DATA.CFG", old);
    ::chmod(path("DATA.CFG").c_str(), 0640);
    // Keeps the inode number of the old file, to recognise it later under the backup's name.
    struct stat before;
    ::stat(path("DATA.CFG").c_str(), &before);

    Rewrite rw;
    ASSERT_TRUE(rw.open(path("DATA.CFG"), opts("data.$$$", path("data.bak"))).ok());
    char head[4];
    // A read moves the position in the old file but adds nothing to the new one. The steps here
    // use up old bytes 0-3 by reading, 4-13 by copying and 14-19 by skipping, so the rest is
    // copied from byte 20 on.
    ASSERT_TRUE(rw.read(head, 4));  // read, not copied
    EXPECT_EQ(std::string(head, 4), old.substr(0, 4));
    EXPECT_TRUE(rw.write("HEAD"));
    EXPECT_TRUE(rw.copy(10));
    EXPECT_TRUE(rw.skip(6));
    EXPECT_TRUE(rw.write("inserted"));
    EXPECT_TRUE(rw.copy(200000));
    EXPECT_TRUE(rw.copy_rest());
    // The offset counts in the new file. The four bytes written first are replaced after
    // everything behind them has been written.
    EXPECT_TRUE(rw.patch(0, "head", 4));
    EXPECT_FALSE(dir_.exists("DATA.CFG.new"));
    ASSERT_TRUE(rw.commit().ok());

    EXPECT_EQ(dir_.read("DATA.CFG"), "head" + old.substr(4, 10) + "inserted" + old.substr(20));
    EXPECT_EQ(mode_of(dir_ / "DATA.CFG"), 0640u);
    EXPECT_FALSE(dir_.exists("data.$$$"));
    // the backup is the old file itself, kept by a link
    struct stat bak;
    ASSERT_EQ(::stat(path("data.bak").c_str(), &bak), 0);
    EXPECT_EQ(bak.st_ino, before.st_ino);
    EXPECT_EQ(dir_.read("data.bak"), old);
}

TEST_F(RewriteTest, AFaultSticksAndLeavesTheOldFile) {
    const std::string old = pattern(1000);
    struct Case {
        const char* what;
        std::function<void(Rewrite&)> steps;
        Rewrite::Fault fault;
    } cases[] = {
        {"copy past the end",
         [](Rewrite& rw) {
             // After 999 of the 1000 bytes one is left, so copying 2 falls short. The write that
             // follows must not replace this first fault.
             rw.copy(999);
             rw.copy(2);
             rw.write("x");
         },
         Rewrite::Fault::Short},
        {"skip past the end", [](Rewrite& rw) { rw.skip(1001); }, Rewrite::Fault::Short},
        {"read past the end",
         [](Rewrite& rw) {
             char b[8];
             // Leaves five bytes for a read of eight.
             rw.skip(995);
             rw.read(b, 8);
         },
         Rewrite::Fault::Short},
        {"patch past what is written",
         [](Rewrite& rw) {
             rw.write("abc");
             // Three bytes are written, and two more at offset 2 would end at 4. A patch may only
             // change what is already there, not lengthen the file.
             rw.patch(2, "xy", 2);
         },
         Rewrite::Fault::Write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write("F", old);
        Rewrite rw;
        ASSERT_TRUE(rw.open(path("F"), opts("f.tmp")).ok());
        c.steps(rw);
        EXPECT_EQ(rw.fault(), c.fault);
        EXPECT_FALSE(rw.copy_rest());  // nothing goes on after the first fault
        // Commit has to refuse after a fault even though its caller ignored the failed step. It
        // returns an error that still tells a short source from a failed write, and leaves no
        // temporary file.
        Status s = rw.commit();
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(s.is_short(), c.fault == Rewrite::Fault::Short) << s.message();
        EXPECT_EQ(dir_.read("F"), old);
        EXPECT_FALSE(dir_.exists("f.tmp"));
    }
}

TEST_F(RewriteTest, NothingIsWrittenThroughLinksPlantedAtTheProgramsOwnNames) {
    const std::string old = "old content of the product file";
    struct Case {
        const char* what;
        const char* at;  // "temp" or "backup"
        const char* to;  // "victim", "target", "nowhere"
        bool hard;
    } cases[] = {
        {"temp -> another file", "temp", "victim", false},
        {"temp -> the product file", "temp", "target", false},
        {"temp dangling", "temp", "nowhere", false},
        {"temp hard link to another file", "temp", "victim", true},
        {"backup -> another file", "backup", "victim", false},
        {"backup -> the product file", "backup", "target", false},
        {"backup dangling", "backup", "nowhere", false},
        {"backup hard link to the product file", "backup", "target", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir d;
        d.write("NODES.DAT", old);
        d.write("victim", "victim's bytes");
        ::chmod((d / "victim").c_str(), 0600);
        // The temporary name is given to Rewrite without a folder and is made beside the target,
        // so the link is planted in that same folder.
        const fs::path planted = d / (std::string(c.at) == "temp" ? "PARLO.$$$" : "NODES.BAK");
        // "nowhere" is never created, so a link to it dangles. If something were written through
        // that link, the file would appear, which is checked below.
        const fs::path to = std::string(c.to) == "target" ? d / "NODES.DAT" : d / c.to;
        if (c.hard)
            fs::create_hard_link(to, planted);
        else
            fs::create_symlink(to, planted);

        Rewrite rw;
        ASSERT_TRUE(
            rw.open((d / "NODES.DAT").string(), opts("PARLO.$$$", (d / "NODES.BAK").string()))
                .ok());
        // Nothing is copied from the old file, so the new content is these three bytes alone.
        rw.write("new");
        ASSERT_TRUE(rw.commit().ok()) << rw.status().message();
        EXPECT_EQ(d.read("NODES.DAT"), "new");
        EXPECT_FALSE(fs::is_symlink(d / "NODES.DAT"));
        EXPECT_EQ(d.read("victim"), "victim's bytes");
        // The mode counts as well as the bytes: giving the new file its attributes through a
        // planted link would have changed it here.
        EXPECT_EQ(mode_of(d / "victim"), 0600u);
        EXPECT_FALSE(d.exists("nowhere"));
        // symlink_status looks at the name itself. A plain exists() follows links and would call a
        // dangling one absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(d / "PARLO.$$$")));
        EXPECT_FALSE(fs::is_symlink(d / "NODES.BAK"));
        // This also holds where the backup began as a hard link to the product file. Copying into
        // that name in place would have written into the product file itself.
        EXPECT_EQ(d.read("NODES.BAK"), old);
    }
}

TEST_F(RewriteTest, AFolderAtTheBackupNameFailsTheCommitAndTheOldFileStands) {
    dir_.write("F", "old");
    fs::create_directory(dir_ / "F.BAK");
    Rewrite rw;
    // The folder in the way does not stop open; it comes to light at commit, which must fail
    // before the new file takes the target's name.
    ASSERT_TRUE(rw.open(path("F"), opts("f.$$$", path("F.BAK"))).ok());
    rw.write("new");
    EXPECT_FALSE(rw.commit().ok());
    EXPECT_EQ(rw.fault(), Rewrite::Fault::Commit);
    EXPECT_EQ(dir_.read("F"), "old");
    EXPECT_FALSE(dir_.exists("f.$$$"));
}

TEST_F(RewriteTest, AReadOnlyFileIsRefusedBeforeAnythingIsWritten) {
    dir_.write("F", "old");
    ::chmod(path("F").c_str(), 0444);
    Rewrite rw;
    Status s = rw.open(path("F"), opts("f.$$$"));
    EXPECT_TRUE(s.is_read_only()) << s.message();
    EXPECT_EQ(dir_.read("F"), "old");
    EXPECT_EQ(fs::directory_iterator(dir_.path()) == fs::directory_iterator(), false);
    // The one entry is F itself, so the refused open made no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(RewriteTest, ALinkedFileIsReplacedBesideItsTargetAndTheLinkStays) {
    // on another file system where one is at hand, so a rename beside the link would fail
    support::TempDir other_fs_dir;
    fs::path real_dir = other_fs_dir.path();
    std::unique_ptr<support::TempDir> shm;
    if (fs::is_directory("/dev/shm")) {
        ::setenv("TMPDIR", "/dev/shm", 1);
        // TMPDIR points to /dev/shm just while this directory is made. A rename cannot cross file
        // systems, so the temporary file must be made beside the real file and not beside the
        // link.
        shm = std::make_unique<support::TempDir>();
        ::unsetenv("TMPDIR");
        real_dir = shm->path();
    }
    support::write_file(real_dir / "FASTECHO.CFG", "old");
    fs::create_symlink(real_dir / "FASTECHO.CFG", dir_ / "FASTECHO.CFG");
    Rewrite rw;
    ASSERT_TRUE(rw.open(path("FASTECHO.CFG"), opts("morvane.$$$", path("morvane.bak"))).ok());
    rw.write("new");
    ASSERT_TRUE(rw.commit().ok()) << rw.status().message();
    EXPECT_TRUE(fs::is_symlink(dir_ / "FASTECHO.CFG"));
    EXPECT_EQ(support::read_file(real_dir / "FASTECHO.CFG"), "new");
    EXPECT_EQ(dir_.read("morvane.bak"), "old");  // a copy where no link can reach
    // Looked for in the real file's folder, because that is where the temporary file was made.
    EXPECT_FALSE(fs::exists(real_dir / "morvane.$$$"));
}

TEST_F(RewriteTest, ANewFileIsCreatedOnlyWhenAskedAndReadableByItsOwner) {
    Rewrite rw;
    EXPECT_TRUE(rw.open(path("NEW.CTL"), opts("new.$$$")).is_missing());
    // The same object is opened again, so a failed open must leave it ready for use.
    ASSERT_TRUE(rw.open(path("NEW.CTL"), creating(opts("new.$$$"))).ok());
    EXPECT_FALSE(rw.existed());
    rw.write("Pointnummer=2:2448/1000.17\r\n");
    ASSERT_TRUE(rw.commit().ok());
    // There is no old file to take a mode from, so group and others get no rights.
    EXPECT_EQ(mode_of(dir_ / "NEW.CTL"), 0600u);
    EXPECT_EQ(dir_.read("NEW.CTL"), "Pointnummer=2:2448/1000.17\r\n");
}

TEST_F(RewriteTest, ARunThatWaitedChangesTheFileTheRunBeforeItPutInPlace) {
    dir_.write("QUILDAR.TXT", "1\r\n");
    Rewrite first;
    ASSERT_TRUE(first.open(path("QUILDAR.TXT"), opts("q.$$$")).ok());
    Rewrite busy;
    EXPECT_TRUE(busy.open(path("QUILDAR.TXT"), without_waiting(opts("q.$$$"))).is_busy());

    std::string seen;
    // The second run waits inside open while the first holds the file. Once let in, it must work
    // on the file that now has the name; had it kept the replaced one, it would see just "1" and
    // the line "2" would be lost.
    std::thread second([&] {
        Rewrite rw;
        if (!rw.open(path("QUILDAR.TXT"), opts("q.$$$")).ok()) return;
        seen.resize(rw.source_size());
        // Reading at an offset leaves the position at the start, so copy_rest still copies the
        // whole file.
        rw.source().pread_exact(seen.data(), seen.size(), 0);  // a look, not a step
        rw.copy_rest();
        rw.write("3\r\n");
        rw.commit();
    });
    // Gives the thread time to reach its wait. If it is slower, it opens the finished file and the
    // result is the same, but the waiting is not put to the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first.copy_rest();
    first.write("2\r\n");
    ASSERT_TRUE(first.commit().ok());
    // `seen` belongs to the thread until this join and may be read only after it.
    second.join();
    EXPECT_EQ(seen, "1\r\n2\r\n");
    EXPECT_EQ(dir_.read("QUILDAR.TXT"), "1\r\n2\r\n3\r\n");
}

TEST_F(RewriteTest, AFileSizeLimitIsAWriteErrorAndTheOldFileStands) {
    const std::string old = pattern(64 * 1024);
    dir_.write("F", old);
    // The size limit holds for a whole process, so it is set in a child and the test program keeps
    // its own.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A quarter of the 64 KiB the copy needs, so writing stops partway.
        rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Rewrite rw;
        if (!rw.open(path("F"), opts("f.$$$")).ok()) ::_exit(3);
        rw.copy_rest();
        rw.write("more");
        Status s = rw.commit();
        ::_exit(s.ok() ? 0 : rw.fault() == Rewrite::Fault::Write && s.is_no_space() ? 1 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Passing the limit raises SIGXFSZ, which ends a process by default. A normal exit shows that
    // the write came back as an error instead.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    // Code 1 means a write fault for lack of space. 0 is a commit that went through, 2 another
    // failure and 3 a failed open.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(dir_.read("F"), old);
    // The child leaves by _exit, which runs no destructors, so the temporary file was already
    // removed when commit returned.
    EXPECT_FALSE(dir_.exists("f.$$$"));
}

TEST_F(RewriteTest, EveryFailingOrCrashingStepLeavesTheOldOrTheNewFile) {
    const std::string old = pattern(200000);
    const std::string changed = probe_change(old);
    const fs::path probe = support::test_program("rewrite_probe");
    const std::vector<std::string> args = {"CFG", "cfg.$$$", "cfg.bak"};
    support::RunOptions options;
    options.cwd = dir_.path();
    dir_.write("CFG", old);
    // An undisturbed run first tells how many file steps there are to fail. It changes CFG, so the
    // loop writes the old content again before each fault.
    const long calls = support::count_file_calls(probe, args, options);
    // With too low a count the loop would have little or nothing to try and the test would pass
    // without showing anything.
    ASSERT_GT(calls, 5);
    for (const support::Fault& f : support::faults_for(calls, {"EIO", "ENOSPC"})) {
        SCOPED_TRACE(f.describe());
        dir_.write("CFG", old);
        support::RunResult r = support::run(probe, args, support::with_fault(options, f));
        const std::string now = dir_.read("CFG");
        // The fault may come before or after the rename, so both contents are allowed, but never a
        // mixture or a part of one.
        EXPECT_TRUE(now == old || now == changed);
        // A run that reports failure must have left the old file and cleaned up. A crashed one had
        // no chance to, so its leftovers are accepted here and must not hinder the next run.
        if (r.exit_code != 0 && !f.crash) {
            EXPECT_EQ(now, old) << r.err;
            EXPECT_FALSE(dir_.exists("cfg.$$$"));
        }
        // the next run succeeds, whatever was left behind
        dir_.write("CFG", now);
        ASSERT_EQ(support::run(probe, args, options).exit_code, 0);
        // The expected content is worked out from what the fault left. If the new file already
        // stood, the change is made a second time and 199999 bytes become 199998.
        EXPECT_EQ(dir_.read("CFG"), probe_change(now));
    }
}

TEST(Vocabulary, LittleEndianFieldsAndAsciiCase) {
    unsigned char b[6] = {};
    platform::put_le16(b, 0xBEEF);
    platform::put_le32(b + 2, 0x12345678);
    EXPECT_EQ(b[0], 0xEF);
    // The lowest byte comes first: the 32-bit value lies as 78 56 34 12 from b[2] on, which puts
    // 0x12 in b[5].
    EXPECT_EQ(b[5], 0x12);
    EXPECT_EQ(platform::get_le16(b), 0xBEEF);
    EXPECT_EQ(platform::get_le32(b + 2), 0x12345678u);
    EXPECT_TRUE(platform::ascii_iequals("Pointnummer", "POINTNUMMER"));
    EXPECT_FALSE(platform::ascii_iequals("M\x81ller", "M\x9Aller"));  // CP437 ü and Ü differ
    // Only the letters a to z change; the byte 0x81 stays although it is a letter in CP437.
    EXPECT_EQ(platform::ascii_upper("default_point=\x81"), "DEFAULT_POINT=\x81");
}

TEST(LockFiles, NeitherALinkNorAnythingButAFileIsTakenAsALockFile) {
    support::TempDir d;
    fs::create_symlink(d / "target-it-would-create", d / "brennick.lck");
    platform::File f;
    // Following the dangling link while creating the file would make its target, so the link
    // itself has to be refused.
    EXPECT_FALSE(platform::open_lock_file((d / "brennick.lck").string(), false, &f).ok());
    EXPECT_FALSE(d.exists("target-it-would-create"));
    fs::create_directory(d / "dir.lck");
    EXPECT_FALSE(platform::open_lock_file((d / "dir.lck").string(), false, &f).ok());
    ASSERT_TRUE(platform::open_lock_file((d / "ok.lck").string(), false, &f).ok());
    platform::File again;
    // f still holds the lock, and a second open in the same process has to find it busy.
    EXPECT_TRUE(platform::open_lock_file((d / "ok.lck").string(), false, &again).is_busy());

    EXPECT_TRUE(platform::claim_file((d / "febusy.0").string(), &again).ok());
    platform::File twice;
    // A claim succeeds only by creating the name, so the second one fails because the file is
    // there.
    EXPECT_TRUE(platform::claim_file((d / "febusy.0").string(), &twice).already_exists());
}

}  // namespace

namespace {

TEST(ControlText, Utf8LinesBecomeCp437InAUtf8LocaleOnly) {
    struct Case {
        bool utf8_locale;
        std::string in;
        platform::ControlText result;
        std::string out;
    } cases[] = {
        {true, "Name=J\xC3\xB6rg M\xC3\xBCller", platform::ControlText::kConverted,
         "Name=J\x94rg M\x81ller"},
        {true, "Name=J\x94rg", platform::ControlText::kCp437, "Name=J\x94rg"},  // CP437 already
        {true, "Name=Jorg", platform::ControlText::kCp437, "Name=Jorg"},
        {true, "Name=\xE2\x82\xAC uro", platform::ControlText::kUnrepresentable,
         "Name=\xE2\x82\xAC uro"},                                                // the euro sign
        {true, "Name=\xC0\xAF", platform::ControlText::kCp437, "Name=\xC0\xAF"},  // overlong
        {false, "Name=J\xC3\xB6rg", platform::ControlText::kCp437, "Name=J\xC3\xB6rg"},
    };
    // C3 B6 is UTF-8 for the letter that CP437 keeps at 0x94. A lone 0x94 or the overlong C0 AF is
    // not valid UTF-8, so such a line counts as CP437 already. The line is changed only for
    // kConverted: one character without a CP437 form leaves all of it as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        platform::set_utf8_locale_for_testing(c.utf8_locale);
        std::string line = c.in;
        EXPECT_EQ(platform::control_text_to_cp437(&line), c.result);
        EXPECT_EQ(line, c.out);
    }
    platform::set_utf8_locale_for_testing(false);
}

}  // namespace
