/*
 * Runs the file object against real files in a temporary directory and compares the results, the
 * bytes on disk and the captured console text with fixed expectations. Settings, message targets
 * and the table of live file objects belong to the whole process, so what one test leaves behind
 * reaches the next; the fixture resets part of it and some tests restore the rest themselves. File
 * objects come from create() and go back through destroy(), which closes them, takes them off the
 * targets and frees their slot. Where the program is expected to stop, the statement runs in a
 * child process through EXPECT_EXIT.
 */
#include "tq_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tq_lib.h"
#include "tq_memory.h"
#include "tq_table.h"
#include "tq_targets.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;

// Gives a test a known start: console objects present, no exit on file errors, short reports.
// TearDown() runs after a failed ASSERT too, so a test that breaks off early does not pass its
// targets on.
class OrvelLayer : public testing::Test {
  protected:
    void SetUp() override {
        console_init();
        // With a nonzero code here, report() would stop the whole test process at the first failed
        // open; 0 lets open() return false to the test.
        tq_lib().file_error_exit = 0;
        tq_lib().debug_level = 0;
    }
    void TearDown() override {
        tq_lib().debug_level = 0;
        // Tests add logs and take console streams away, so the list is emptied and rebuilt with
        // standard output as its one entry.
        targets_remove_all();
        targets_add(console_out());
    }
    // The framework makes a new fixture object for each test, so a fixed name such as "long"
    // cannot meet a file of another test.
    support::TempDir dir;
};

// ---- names -------------------------------------------------------------------------

TEST_F(OrvelLayer, FullPathKeepsTheCaseGivenAndDropsDotParts) {
    // Relative names are completed with the current directory, so the expected values have to be
    // built from it at run time.
    std::string cwd = fs::current_path().string();
#ifdef _WIN32
    // Windows: a name without a drive is on the current one, and "\\" is the separator;
    // drive letters and UNC names are names of their own
    const std::string drive = cwd.substr(0, 2);
    struct Case {
        const char* name;
        std::string full, dir, base;
        bool is_dir;
        std::string drive;
    } cases[] = {
        {"sub\\..\\x.ctl", cwd + "\\x.ctl", cwd + "\\", "x", false, drive},
        {"Sub/./../X.Ctl", cwd + "\\X.Ctl", cwd + "\\", "X", false, drive},
        {"/a/b/orvel.tar.gz", drive + "\\a\\b\\orvel.tar.gz", drive + "\\a\\b\\", "orvel.tar",
         false, drive},
        {"/a/.profile", drive + "\\a\\.profile", drive + "\\a\\", ".profile", false, drive},
        {"/a/b/", drive + "\\a\\b\\", drive + "\\a\\b\\", "", true, drive},
        {"/a/b\\.", drive + "\\a\\b\\", drive + "\\a\\b\\", "", true, drive},
        {".", cwd + "\\", cwd + "\\", "", true, drive},
        {"/a/b/..", drive + "\\a\\", drive + "\\a\\", "", true, drive},
        {"C:/fido/../X.CTL", "C:\\X.CTL", "C:\\", "X", false, "C:"},
        {"\\\\server\\fido\\sub\\..\\FASTECHO.CFG", "\\\\server\\fido\\FASTECHO.CFG",
         "\\\\server\\fido\\", "FASTECHO", false, "\\\\server"},
    };
#else
    // Both separators are accepted in the given name. In "Sub/./../X.Ctl" the "." is dropped and
    // ".." takes "Sub" away, which leaves X.Ctl under the current directory with its case kept.
    // The base ends at the last dot, so "orvel.tar.gz" gives "orvel.tar", but a leading dot starts
    // no extension and ".profile" stays whole. A name that ends in a separator, "." or ".." is a
    // directory: its full name ends in a separator and its base is empty.
    struct Case {
        const char* name;
        std::string full, dir, base;
        bool is_dir;
    } cases[] = {
        {"sub\\..\\x.ctl", cwd + "/x.ctl", cwd + "/", "x", false},
        {"Sub/./../X.Ctl", cwd + "/X.Ctl", cwd + "/", "X", false},
        {"/a/b/orvel.tar.gz", "/a/b/orvel.tar.gz", "/a/b/", "orvel.tar", false},
        {"/a/.profile", "/a/.profile", "/a/", ".profile", false},
        {"/a/b/", "/a/b/", "/a/b/", "", true},
        {"/a/b\\.", "/a/b/", "/a/b/", "", true},
        {".", cwd + "/", cwd + "/", "", true},
        {"/a/b/..", "/a/", "/a/", "", true},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqFileName n(c.name);
        // The name stays as it was given, even where the full name has been rewritten.
        EXPECT_EQ(n.name(), c.name);
        EXPECT_EQ(n.full(), c.full);
        EXPECT_EQ(n.dir(), c.dir);
        EXPECT_EQ(n.base(), c.base);
        EXPECT_EQ(n.is_dir(), c.is_dir);
#ifdef _WIN32
        EXPECT_EQ(n.drive(), c.drive);
#else
        EXPECT_EQ(n.drive(), "");  // a full path starts on the root
#endif
    }
}

TEST_F(OrvelLayer, JoiningPutsOneSeparatorBetween) {
#ifdef _WIN32
    // Windows: "\\" is put between, and a full path starts on the current drive
    const std::string drive = fs::current_path().string().substr(0, 2);
    EXPECT_EQ(join_name("/x/dir", "f.ctl"), "/x/dir\\f.ctl");
    // join_name() leaves the separators of its first part alone, while full() turns them into the
    // system's own and puts the drive in front.
    EXPECT_EQ(tqFileName::joined("/x/dir", "f.ctl").full(), drive + "\\x\\dir\\f.ctl");
    EXPECT_EQ(tqFileName::joined("/x/dir/", "f.ctl").full(), drive + "\\x\\dir\\f.ctl");
    EXPECT_EQ(join_name("c:", "f.ctl"), "c:f.ctl");
    EXPECT_EQ(join_name("", "f.ctl"), "f.ctl");
    tqFileName d = tqFileName::joined("/x/dir", "");
    EXPECT_TRUE(d.is_dir());
    EXPECT_EQ(d.full(), drive + "\\x\\dir\\");
#else
    EXPECT_EQ(tqFileName::joined("/x/dir", "f.ctl").full(), "/x/dir/f.ctl");
    // A separator already at the end, of either kind, is not doubled.
    EXPECT_EQ(tqFileName::joined("/x/dir\\", "f.ctl").full(), "/x/dir/f.ctl");
    // No separator goes behind a colon. Nor does one follow an empty directory, since that would
    // turn the relative "f.ctl" into a name on the root.
    EXPECT_EQ(join_name("c:", "f.ctl"), "c:f.ctl");
    EXPECT_EQ(join_name("", "f.ctl"), "f.ctl");
    // Without a file part the result still counts as a directory and gets the closing separator.
    tqFileName d = tqFileName::joined("/x/dir", "");
    EXPECT_TRUE(d.is_dir());
    EXPECT_EQ(d.full(), "/x/dir/");
#endif
}

TEST_F(OrvelLayer, AFullPathTooLongForTheSystemStaysEmpty) {
    // The slash and path_limit() letters are one character over the limit. The name of the file
    // object below has no slash, so it passes the limit once the current directory is put in
    // front.
    tqFileName n("/" + std::string(path_limit(), 'a'));
    EXPECT_EQ(n.full(), "");
    tqFile* f = tqFile::create(std::string(path_limit(), 'b'), 16);
    testing::internal::CaptureStderr();
    // The empty full name makes open() fail with ENAMETOOLONG before it asks the system for
    // anything.
    EXPECT_FALSE(f->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Open-F can't open"), std::string::npos) << err;
    tqFile::destroy(f);
}

// ---- the line reader -----------------------------------------------------------------

struct Line {
    // The characters kept plus one for the line end, so an empty line gives 1 and stays distinct
    // from 0, the end of the file.
    std::size_t result;
    std::string text;
};

// Reads up to and including the call that returns 0, so expected lists close with {0, ""}. The
// buffer size goes to the file object and n is the limit handed to read_line().
std::vector<Line> read_all(const fs::path& file, std::size_t buffer, std::size_t n) {
    tqFile* f = tqFile::create(file.string(), buffer);
    EXPECT_TRUE(f->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite));
    std::vector<Line> lines;
    std::string line;
    // The bound turns a reader that never reports the end into a failed comparison instead of an
    // endless loop.
    for (int guard = 0; guard < 100; ++guard) {
        std::size_t r = f->read_line(line, n);
        lines.push_back({r, line});
        if (r == 0) break;
    }
    tqFile::destroy(f);
    return lines;
}

// The last byte of a file need not be a line end: "abc" alone gives one line with result 4 and
// then 0, just as "abc\r\n" would.
TEST_F(OrvelLayer, LineReaderEndsLinesAtEveryTerminatorWhateverTheBufferSize) {
    const std::string long_line(3000, 'x');
    struct Case {
        const char* what;
        // A std::string, because the NUL row carries a zero byte in the middle and states its
        // length of 5; built from a plain literal it would end after "a".
        std::string content;
        // The limit counts the line end, so n - 1 characters are kept at most. With n = 5 both
        // "abcd" and "abcde" come back as "abcd" with result 5.
        std::size_t n;
        std::vector<Line> lines;
    } cases[] = {
        {"CR LF", "abc\r\ndef\r\n", 80, {{4, "abc"}, {4, "def"}, {0, ""}}},
        {"unterminated last line", "abc", 80, {{4, "abc"}, {0, ""}}},
        {"empty file", "", 80, {{0, ""}}},
        {"empty lines", "\r\n\n\r", 80, {{1, ""}, {1, ""}, {1, ""}, {0, ""}}},
        {"lone CR", "a\rb\rc", 80, {{2, "a"}, {2, "b"}, {2, "c"}, {0, ""}}},
        {"LF CR is two ends", "a\n\rb", 80, {{2, "a"}, {1, ""}, {2, "b"}, {0, ""}}},
        {"NUL", std::string("a\0b\r\n", 5), 80, {{2, "a"}, {2, "b"}, {0, ""}}},
        // a longer line is cut and passed over to its end, never split into further lines
        {"3000 characters with n = 2048",
         long_line + "\r\nz",
         2048,
         {{2048, std::string(2047, 'x')}, {2, "z"}, {0, ""}}},
        {"exactly n - 1 characters", "abcd\r\n", 5, {{5, "abcd"}, {0, ""}}},
        {"n characters", "abcde\r\n", 5, {{5, "abcd"}, {0, ""}}},
        {"cut at the end of the file", "abcdefgh", 5, {{5, "abcd"}, {0, ""}}},
    };
    int i = 0;
    for (const Case& c : cases) {
        fs::path file = dir / ("lines" + std::to_string(i++));
        support::write_file(file, c.content);
        // a CR or a cut that meets the end of the buffered data must not change the result
        for (std::size_t buffer : {1, 2, 3, 4, 512}) {
            SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(buffer));
            // With a buffer of 1 the CR of "abc\r\n" is the last byte held, so the reader has to
            // refill before it can tell whether a line feed belongs to it. With 512 the whole pair
            // is there at once.
            std::vector<Line> got = read_all(file, buffer, c.n);
            // This has to stop the test on a mismatch, because the loop below indexes the expected
            // list by the size of the other one.
            ASSERT_EQ(got.size(), c.lines.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(got[k].result, c.lines[k].result) << "line " << k;
                EXPECT_EQ(got[k].text, c.lines[k].text) << "line " << k;
            }
        }
    }
}

TEST_F(OrvelLayer, TheWholeLengthOfACutLineIsTold) {
    fs::path file = dir / "long";
    support::write_file(file, std::string(5000, 'y') + "\nshort\n");
    // At 7 bytes the 5000-character line spans more than 700 refills, so the count has to carry on
    // across them.
    tqFile* f = tqFile::create(file.string(), 7);
    ASSERT_TRUE(f->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite));
    std::string line;
    std::uint64_t length = 0;
    // The limit of 100 keeps 99 characters, while the length counts the 5000 that were passed over
    // as well.
    EXPECT_EQ(f->read_line(line, 100, &length), 100u);
    EXPECT_EQ(length, 5000u);
    EXPECT_EQ(line, std::string(99, 'y'));
    EXPECT_EQ(f->read_line(line, 100, &length), 6u);
    EXPECT_EQ(length, 5u);
    // The cut line used up 5000 characters and a line feed, "short" and its line feed 6 more: 5001
    // + 6 = 5007.
    EXPECT_EQ(f->position(), 5007u);
    tqFile::destroy(f);
}

TEST_F(OrvelLayer, AReadLimitEndsTheFileThere) {
    fs::path file = dir / "limited";
    support::write_file(file, "one\ntwo\nthree\n");
    tqFile* f = tqFile::create(file.string(), 3);
    ASSERT_TRUE(f->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite));
    EXPECT_EQ(f->file_size(), 14);
    // Bytes 0 to 5 stay readable. "one\n" takes four of them, and the remaining "tw" ends like an
    // unterminated last line, which gives 2 + 1 = 3.
    f->set_read_limit(6);
    std::string line;
    EXPECT_EQ(f->read_line(line, 80), 4u);
    EXPECT_EQ(f->read_line(line, 80), 3u);
    EXPECT_EQ(line, "tw");
    EXPECT_EQ(f->read_line(line, 80), 0u);
    tqFile::destroy(f);
}

// What is read is read from an ordinary file: a device, a FIFO or a folder cannot be opened
// for reading (they could hand out bytes without end or keep the run waiting).
TEST_F(OrvelLayer, ReadingTakesOrdinaryFilesOnly) {
    fs::create_directory(dir / "folder");
    struct Case {
        std::string name, shown;  // given, and as the report names it
        bool device;              // refused as no ordinary file (a folder is a folder)
    };
    std::vector<Case> cases{{(dir / "folder").string(), (dir / "folder").string(), false}};
#ifdef _WIN32
    // Windows has no FIFOs; its devices are the reserved names, in the device namespace
    cases.push_back({"NUL", "\\\\.\\NUL", true});
    cases.push_back({(dir / "nul").string(), "\\\\.\\nul", true});
    const std::string null_device = "NUL";
#else
    // Nobody opens this FIFO for writing, so a plain open for reading would block. The test gets
    // past it because open() asks for the kind of file first.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    cases.push_back({"/dev/zero", "/dev/zero", true});
    cases.push_back({(dir / "fifo").string(), (dir / "fifo").string(), true});
    const std::string null_device = "/dev/null";
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tqFile* f = tqFile::create(c.name, 16);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(f->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("\"" + c.shown + "\" Open-F can't open"), std::string::npos) << err;
        // The folder is refused by an earlier check that sets no detail, so this extra line must
        // appear for the devices and be missing for the folder.
        EXPECT_EQ(err.find("\n  not an ordinary file\n") != std::string::npos, c.device) << err;
        tqFile::destroy(f);
    }
    // a log may still be written to a device
    tqFile* f = tqFile::create(null_device, 16);
    // The check for an ordinary file applies to opens that are read-only and do not create, which
    // this one is not.
    EXPECT_TRUE(
        f->open(kWriteOnly | kAppend | kCreate | kText, kDenyWrite, kPermRead | kPermWrite));
    tqFile::destroy(f);
}

TEST_F(OrvelLayer, ACreatedFileIsTheOwnersAlone) {
#ifndef _WIN32
    // A mask such as 077 would strip the group and other bits and hide a mode that is too wide;
    // with 0 the mode given by open() arrives unchanged.
    const mode_t old_mask = ::umask(0);
#endif
    tqFile* f = tqFile::create((dir / "new.log").string(), 16);
    EXPECT_TRUE(
        f->open(kWriteOnly | kAppend | kCreate | kText, kDenyWrite, kPermRead | kPermWrite));
    tqFile::destroy(f);
    EXPECT_TRUE(support::owners_alone(dir / "new.log"));
#ifndef _WIN32
    ::umask(old_mask);
    // kPermRead stands for 0400 and kPermWrite for 0200, which together make 0600.
    EXPECT_EQ(fs::status(dir / "new.log").permissions() & fs::perms::all, fs::perms(0600));
#endif
}

TEST_F(OrvelLayer, PositionAdvancesOverLinesAndTerminators) {
    fs::path file = dir / "pos";
    // The three lines end in CR LF, in a lone CR and at the end of the file.
    support::write_file(file, "ab\r\ncd\re");
    tqFile* f = tqFile::create(file.string(), 3);
    ASSERT_TRUE(f->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite));
    std::string line;
    f->read_line(line, 80);
    // The buffer has been filled twice by now, with "ab\r" and "\ncd". Six bytes have left the
    // file, but the position counts the four that were used up.
    EXPECT_EQ(f->position(), 4u);
    f->read_line(line, 80);
    // "cd" and its CR add three. The "e" was looked at to rule out a line feed, but it is not
    // counted yet.
    EXPECT_EQ(f->position(), 7u);
    f->read_line(line, 80);
    EXPECT_EQ(f->position(), 8u);
    tqFile::destroy(f);
}

// ---- writing, sharing, reports ---------------------------------------------------------

TEST_F(OrvelLayer, TextModeAppendWritesCrLfBehindWhatIsThere) {
    fs::path file = dir / "log.txt";
    support::write_file(file, "old\r\n");
    tqFile* f = tqFile::create(file.string(), 512);
    unsigned flags = kWriteOnly | kAppend | kCreate | kText;
    ASSERT_TRUE(f->open(flags, kDenyWrite, kPermRead | kPermWrite));
    // The result counts the characters handed in, not the two CRs added on the way to the disk.
    EXPECT_EQ(f->write("one\ntwo\n"), 8);
    // The 5 bytes of "old\r\n" and the 10 written, two line ends included, make 15.
    EXPECT_EQ(f->position(), 15u);
    EXPECT_EQ(f->close(), 0);
    EXPECT_EQ(f->position(), 0u);
    // a closed object answers at once, without a report
    testing::internal::CaptureStderr();
    EXPECT_EQ(f->write("x"), -1);
    EXPECT_EQ(f->close(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // reopened under a new name, as the log object is
    f->rename((dir / "other.txt").string());
    ASSERT_TRUE(f->open(flags, kDenyWrite, kPermRead | kPermWrite));
    f->write("three\n");
    // Destroying closes the file as well, so both files are complete before they are read back.
    tqFile::destroy(f);
    EXPECT_EQ(support::read_file(file), "old\r\none\r\ntwo\r\n");
    EXPECT_EQ(support::read_file(dir / "other.txt"), "three\r\n");
}

TEST_F(OrvelLayer, DenyWriteSharesWithReadersButNotWithDenyAll) {
    fs::path file = dir / "shared";
    support::write_file(file, "x");
    // Three objects on one file stand for three programs, since each open takes a lock of its own.
    tqFile* a = tqFile::create(file.string(), 16);
    tqFile* b = tqFile::create(file.string(), 16);
    tqFile* c = tqFile::create(file.string(), 16);
    ASSERT_TRUE(a->open(kReadOnly | kBinary, kDenyWrite, kPermRead));
    EXPECT_TRUE(b->open(kReadOnly | kBinary, kDenyWrite, kPermRead));
    testing::internal::CaptureStderr();
    // The exclusive lock must be refused at once. Waiting for it would never end, as this same
    // thread holds the two shared locks.
    EXPECT_FALSE(c->open(kReadWrite | kBinary, kDenyAll, kPermRead));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Open-F can't open"), std::string::npos) << err;
    // Both have to be closed, because one remaining shared lock is enough to refuse the exclusive
    // one.
    a->close();
    b->close();
    EXPECT_TRUE(c->open(kReadWrite | kBinary, kDenyAll, kPermRead));
    for (tqFile* f : {a, b, c}) tqFile::destroy(f);
}

TEST_F(OrvelLayer, FailedOpenReportsTwoLinesOrFourWithDebugLevel) {
    std::string name = (dir / "missing.ctl").string();
    tqFile* f = tqFile::create(name, 16);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite));
    // The whole text is compared, so wording, indents and line ends of the report are fixed here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Orvel: error: file \"" + name +
                  "\" Open-F can't open\n"
                  "  (errno 2, No such file or directory)\n");
    // The report leaves the error number in place for the caller.
    EXPECT_EQ(f->error_number(), 2);

    // Level 1 adds the handle line from report(), the flags line that open() prepares, and the
    // second number in the last line. The handle is -1 because nothing was opened.
    tq_lib().debug_level = 1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Orvel: error: file \"" + name +
                  "\" Open-F can't open\n"
                  "  handle -1, pos 0x000000\n"
                  "  oflag 0x8000, shflag 0x0020, pmode 0x0180\n"
                  "  (errno 2, No such file or directory  (_doserrno: 2))\n");
    tqFile::destroy(f);
}

TEST_F(OrvelLayer, FileErrorExitCodeEndsTheProgramWhenSet) {
    std::string name = (dir / "missing").string();
    // The child process alone sees the changed exit code. Its exit(0) is reached if open()
    // returns, and 0 does not match the expected 254.
    EXPECT_EXIT(
        {
            tq_lib().file_error_exit = 254;
            tqFile* f = tqFile::create(name, 16);
            f->open(kReadOnly, kDenyWrite, kPermRead);
            std::exit(0);
        },
        testing::ExitedWithCode(254), "Open-F can't open");
}

// ---- message targets ---------------------------------------------------------------------

TEST_F(OrvelLayer, LongMessagesAreCutIn2048BytesInEveryTarget) {
    fs::path file = dir / "cut.log";
    tqFile* log = tqFile::create(file.string(), 512);
    ASSERT_TRUE(log->open(kWriteOnly | kCreate | kBinary, kDenyWrite, kPermRead | kPermWrite));
    // From here on the log receives what print() and print_error() send, besides the console.
    targets_add(log);
    std::string text(3000, 'm');
    testing::internal::CaptureStdout();
    print("%s", text.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStderr();
    print_error("%s", text.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    tqFile::destroy(log);
    EXPECT_EQ(out, std::string(2048, 'm'));
    EXPECT_EQ(err, std::string(2048, 'm'));
    // The log took both messages, each cut on its own: 2 * 2048 = 4096.
    EXPECT_EQ(support::read_file(file), std::string(4096, 'm'));
}

TEST_F(OrvelLayer, ACutLineKeepsItsLineEnd) {
    std::string text(3000, 'm');
    testing::internal::CaptureStderr();
    print_error("WARNING! %s\n", text.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    // "WARNING! " has 9 characters and the line end is one more, so 2048 - 10 = 2038 letters fit.
    // The cut is made in front of the line end, which keeps the next message on its own line.
    EXPECT_EQ(err, "WARNING! " + std::string(2048 - 10, 'm') + "\n");
}

TEST_F(OrvelLayer, ErrorsGoToStandardErrorAndLogOnlyAndConsoleGetsEachMessageOnce) {
    fs::path file = dir / "ch.log";
    tqFile* log = tqFile::create(file.string(), 512);
    ASSERT_TRUE(log->open(kWriteOnly | kCreate | kBinary, kDenyWrite, kPermRead | kPermWrite));
    targets_add(log);
    targets_add(console_err());  // a second console target does not double the text
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    print("normal\n");
    print_error("error\n");
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    targets_remove(console_err());
    // With both console streams as targets, the normal text goes to standard error and standard
    // output stays empty.
    EXPECT_EQ(err, "normal\nerror\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(targets_enable(log, false), true);
    testing::internal::CaptureStdout();
    // The log is still among the targets but switched off, so this text reaches the console alone.
    print("not in the log\n");
    tqFile::destroy(log);  // also leaves the targets
    print("gone\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "not in the log\ngone\n");
    // Reading after destroy() sees the closed file; neither of the two later messages is in it.
    EXPECT_EQ(support::read_file(file), "normal\nerror\n");
}

TEST_F(OrvelLayer, QuietWithoutLogStillShowsErrors) {
    // No target is left, so print() has nowhere to write, while print_error() reaches standard
    // error without being given one.
    targets_remove(console_out());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    print("success line\n");
    print_error("ERROR! x\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR! x\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(OrvelLayer, ErrorComesAfterUnflushedStandardOutput) {
    // both streams into one file, so that their order shows
    fs::path file = dir / "both";
    // Text still waiting in the streams would otherwise land in the file and spoil the comparison.
    std::fflush(stdout);
    std::fflush(stderr);
    // The descriptors are swapped beneath the C streams, so their buffers stay in use. Capturing
    // each stream separately could not show which text came first.
    int saved_out = dup(1), saved_err = dup(2);
    std::FILE* sink = std::fopen(file.string().c_str(), "w");
    ASSERT_NE(sink, nullptr);
    // Both duplicates share one file offset, so each write goes behind the one before, whichever
    // descriptor it uses.
    dup2(fileno(sink), 1);
    dup2(fileno(sink), 2);
    print("out1 ");  // no line end: it waits in the stream's buffer
    print_error("err1 ");
    print("out2 ");
    // "out2 " has to leave the buffer before descriptor 1 is put back, or it would go to the real
    // standard output.
    std::fflush(stdout);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    std::fclose(sink);
    // Were standard output not flushed ahead of the error, the file would begin with "err1 ".
    EXPECT_EQ(support::read_file(file), "out1 err1 out2 ");
}

// ---- the file table and memory -----------------------------------------------------------

TEST(OrvelFileTable, The256thLiveObjectStopsWith253) {
    // In this style the child starts the test program afresh, so its table holds nothing that
    // earlier tests left in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two console objects and 253 files make 255, which fit; "one-more" is the 256th. The line
    // "253 created" proves that none of the earlier ones failed. The second message starts with
    // the full name, whose directory varies, hence the open pattern in front.
    EXPECT_EXIT(
        {
            console_init();  // two objects for the console streams
            for (int i = 0; i < 253; ++i) tqFile::create("f" + std::to_string(i), 1);
            std::fputs("253 created\n", stderr);
            tqFile::create("one-more", 1);
            std::exit(0);
        },
        testing::ExitedWithCode(253),
        "253 created\nOrvel: error: too many tqFile objects for tqFT\n"
#ifdef _WIN32
        ".*\\\\one-more: error: too many tqFile objects for tqFT\n"  // "\\" on Windows
#else
        ".*/one-more: error: too many tqFile objects for tqFT\n"
#endif
    );
}

TEST(OrvelFileTable, DestroyedObjectsFreeTheirSlots) {
    console_init();
    std::vector<tqFile*> files;
    // Three rounds of 200 make 600 objects, far more than the table holds at once, so this passes
    // only if destroy() gives slots back.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 200; ++i) files.push_back(tqFile::create("f", 1));
        for (tqFile* f : files) tqFile::destroy(f);
        files.clear();
    }
    tqFile* f = tqFile::create("g", 1);
    EXPECT_LT(f->slot(), 3);  // the first free slot again
    tqFile::destroy(f);
}

TEST(OrvelFileTable, CloseAllClosesAndDestroysAllButTheConsole) {
    console_init();
    // This suite has no fixture, so the test brings its own directory.
    support::TempDir dir;
    support::write_file(dir / "a", "x");
    tqFile* f = tqFile::create((dir / "a").string(), 1);
    ASSERT_TRUE(f->open(kReadOnly, kDenyAll, kPermRead));
    // The object behind f is destroyed here, so the pointer must not be used or destroyed again.
    EXPECT_EQ(tqFT::close_all(), 0);
    // the exclusive lock is gone with the object
    tqFile* g = tqFile::create((dir / "a").string(), 1);
    // An exclusive lock still held by the first object would make this open fail.
    EXPECT_TRUE(g->open(kReadOnly, kDenyAll, kPermRead));
    tqFile::destroy(g);
    // No fixture has set the targets for this suite, so standard output is added by hand before
    // print() is used.
    targets_add(console_out());
    testing::internal::CaptureStdout();
    print("console still there\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "console still there\n");
}

TEST(OrvelMemory, ReportsTheShortAndTheLongFormAndMayLetTheAllocationFail) {
    tqLib& lib = tq_lib();
    int saved = lib.oom_exit;
    // With 0 out_of_memory() returns to its caller; any other value would end the test process.
    lib.oom_exit = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(out_of_memory(100), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Orvel: error: DOOM! (Damned, Out Of Memory)\n");
    // A description switches the report to the long form, which adds the size and a second line.
    lib.description = "while creating file buffer";
    testing::internal::CaptureStderr();
    EXPECT_EQ(out_of_memory(5000), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Orvel: error: DOOM! (Damned, Out Of Memory) needed 5000 bytes\n"
              "Orvel: error desc: while creating file buffer\n");
    // The report uses the description up, so a later shortage is not blamed on the same step.
    EXPECT_EQ(lib.description, "");
    // The saved code has to be back before the last check, which expects the child to stop with
    // 255.
    lib.oom_exit = saved;
    EXPECT_EXIT(out_of_memory(10), testing::ExitedWithCode(255), "DOOM!");
}

}  // namespace
}  // namespace orvel
