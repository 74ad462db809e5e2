/*
 * Checks how the layer finds names, converts text, reads lines, locks files and starts programs,
 * mostly on real files in a temporary directory. Tests built on PathTest use relative names, so
 * the fixture's directory must be the current one; dir_ writes and reads the same files by exact
 * spelling, beside the functions under test. Expected values that differ by system are mostly
 * picked through kWindows or kSep. The UTF-8 locale switch outlives the test that sets it, so it
 * is put back to false.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "gtest/gtest.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/lines.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/random.h"
#include "tests/support/in_dir.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif
// The separator the system puts between a folder and a name.
constexpr char kSep = kWindows ? '\\' : '/';

using support::InDir;

using PathTest = InDir;

TEST(Paths, SplitAndJoinWithEitherSeparator) {
    struct Case {
        const char* name;
        const char* dir;
        const char* base;
    } cases[] = {
        {"C:\\INBOUND\\x.req", "C:\\INBOUND\\", "x.req"},
        {"in/sub\\x", "in/sub\\", "x"},
        {"plain", "", "plain"},
        {"dir/", "dir/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dir_part(c.name), c.dir) << c.name;
        EXPECT_EQ(base_part(c.name), c.base) << c.name;
    }
    EXPECT_EQ(join_path("a", "b"), std::string("a") + kSep + "b");
    // A separator that already ends the folder is kept as typed, and no second one is added.
    EXPECT_EQ(join_path("a\\", "b"), "a\\b");
    EXPECT_EQ(join_path("a/", "b"), "a/b");
    EXPECT_EQ(join_path("", "b"), "b");
    EXPECT_EQ(native_path("C:\\x/y"), kWindows ? "C:\\x\\y" : "C:/x/y");
}

TEST_F(PathTest, ExistingNamesAreFoundCaseBlindAndNewNamesKeepTheirSpelling) {
    dir_.write("Node/Sub/FastEcho.Cfg", "x");
    if (kWindows) {
        // the file system finds any spelling itself; the name on disk is taken for the file
        EXPECT_EQ(resolve("NODE\\sub\\FASTECHO.CFG"), "NODE\\sub\\FastEcho.Cfg");
        EXPECT_EQ(resolve("node/sub/NEW.TXT"), "node\\sub\\NEW.TXT");
        EXPECT_EQ(resolve("missing/Other/x"), "missing\\Other\\x");
    } else {
        EXPECT_EQ(resolve("NODE\\sub\\FASTECHO.CFG"), "Node/Sub/FastEcho.Cfg");
        // Folders that are found take their spelling on disk, while the last name, which is new,
        // stays as typed.
        EXPECT_EQ(resolve("node/sub/NEW.TXT"), "Node/Sub/NEW.TXT");
        // Where the first folder is missing there is nothing to match, so just the separators
        // change.
        EXPECT_EQ(resolve("missing/Other/x"), "missing/Other/x");
    }
    EXPECT_TRUE(exists("node\\SUB\\fastecho.cfg"));

    // an exact spelling wins over a case-blind one
    dir_.write("a.txt", "1");
    // Where the file system ignores case this overwrites a.txt, so "2" is the right answer on both
    // kinds of system.
    dir_.write("A.TXT", "2");
    std::string content;
    ASSERT_TRUE(read_file("A.TXT", &content).ok());
    EXPECT_EQ(content, "2");

    // a file created under another spelling of an existing one replaces that one
    File f;
    // Without kCreate the open can succeed only by finding the existing file under its other
    // spelling.
    ASSERT_TRUE(File::open("node/sub/fastecho.cfg", kWrite | kTruncate, &f).ok());
    ASSERT_TRUE(f.write("new").ok());
    ASSERT_TRUE(f.close().ok());
    EXPECT_EQ(dir_.read("Node/Sub/FastEcho.Cfg"), "new");
}

TEST_F(PathTest, FullPathIsLexical) {
    if (kWindows) GTEST_SKIP() << "Windows names have drives; its own case is in windows_test";
    std::string cwd = fs::current_path().string();
    // None of these folders exists: the backslash separates too, "b" is cancelled by "..", and "."
    // is dropped, which leaves a/c/d.
    EXPECT_EQ(full_path("a\\b/../c/./d"), cwd + "/a/c/d");
    // The first ".." takes back x and the second stays at the root, so y ends up directly under
    // it.
    EXPECT_EQ(full_path("/x/../../y"), "/y");
    EXPECT_EQ(full_path("sub/"), cwd + "/sub/");
}

TEST_F(PathTest, WildcardSearchTakesTheFirstOrdinaryFileInByteOrder) {
    dir_.write("in/b.req", "");
    dir_.write("in/A.REQ", "");
    dir_.write("in/.hidden.req", "");
    // "0.req" sorts before "A.REQ", so a search that accepted folders would return it first.
    fs::create_directory(dir_ / "in" / "0.req");  // a directory never matches
    dir_.write("in/README", "");
    EXPECT_EQ(find_first("IN\\*.req").value_or("-"), "A.REQ");
    EXPECT_EQ(find_first("in/?.REQ").value_or("-"), "A.REQ");
    EXPECT_EQ(find_first("in/*.*").value_or("-"), "A.REQ");
    // The pattern's ".*" also fits a name without a dot, as in DOS.
    EXPECT_EQ(find_first("in/readme.*").value_or("-"), "README");
    EXPECT_FALSE(find_first("in/*.txt").has_value());
    EXPECT_FALSE(find_first("nowhere/*.*").has_value());

    EXPECT_TRUE(wildcard_match("febusy.*", "FEBUSY.17"));
    EXPECT_TRUE(wildcard_match("a*b*c", "aXbYbc"));
    // The pattern has to cover the whole name; here ".c" is left over after the b.
    EXPECT_FALSE(wildcard_match("a*b", "ab.c"));
}

TEST(Cp437, RoundTripInUtf8LocaleAndPassThroughOtherwise) {
    const std::string cp = "Passw\x94rter \x8e\x99\x9a \xe1 \xc9\xcd\xbb";  // öÄÖÜ ß ╔═╗
    const std::string utf8 = "Passwörter ÄÖÜ ß ╔═╗";
    EXPECT_EQ(cp437_to_utf8(cp), utf8);
    EXPECT_EQ(utf8_to_cp437(utf8), cp);
    EXPECT_EQ(T("Passwörter ÄÖÜ ß ╔═╗"), cp);
    std::string all;
    // Starts at 1, so the NUL byte is not part of the round trip.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(all)), all);
    EXPECT_EQ(utf8_to_cp437("€"), "?");  // no CP437 form
    // The literal is split because the hex escape would otherwise take the b as another digit.
    EXPECT_EQ(utf8_to_cp437("a\xff"
                            "b"),
              "a\xff"
              "b");  // not UTF-8: passes

    set_utf8_locale_for_testing(true);
    EXPECT_EQ(to_edge(cp), utf8);
    EXPECT_EQ(from_edge(utf8), cp);
    set_utf8_locale_for_testing(false);
    EXPECT_EQ(to_edge(cp), cp);
    EXPECT_EQ(from_edge(utf8), utf8);
}

TEST_F(PathTest, LinesKeepOrDropTheirEndsAndTextModeFoldsCrLf) {
    dir_.write("t.txt", "one\r\ntwo\nlong-line-here\rx\r\nlast");
    File f;
    ASSERT_TRUE(File::open("T.TXT", kRead, &f).ok());
    LineReader r(f, 4);  // a tiny buffer crosses every boundary
    std::string s;
    ASSERT_TRUE(r.line(s, false));
    EXPECT_EQ(s, "one\r\n");
    ASSERT_TRUE(r.line(s, true));
    EXPECT_EQ(s, "two");
    // At most five characters are returned, so the line comes in pieces and the next call goes on
    // after "long-".
    ASSERT_TRUE(r.gets(s, 5, true));
    EXPECT_EQ(s, "long-");
    ASSERT_TRUE(r.gets(s, 100, true));
    EXPECT_EQ(s, "line-here\rx\n");  // a lone CR stays; CR LF reads as LF
    ASSERT_TRUE(r.gets(s, 100, true));
    EXPECT_EQ(s, "last");
    EXPECT_FALSE(r.gets(s, 100, true));
    EXPECT_TRUE(r.status().ok());
    // Reading starts over at the first line, this time with folding off, so the CR LF comes back
    // unchanged.
    ASSERT_TRUE(r.rewind().ok());
    ASSERT_TRUE(r.gets(s, 100, false));
    EXPECT_EQ(s, "one\r\n");

    // The first line end decides for the whole text; a text with none counts as CR LF.
    EXPECT_EQ(line_end_of("a\r\nb\n"), "\r\n");
    EXPECT_EQ(line_end_of("a\nb\r\n"), "\n");
    EXPECT_EQ(line_end_of("no end"), "\r\n");
    dir_.write("lf.txt", "a\nb");
    EXPECT_EQ(line_end_of_file("lf.txt"), "\n");
    EXPECT_TRUE(lacks_final_line_end("lf.txt"));
    dir_.write("empty.txt", "");
    EXPECT_FALSE(lacks_final_line_end("empty.txt"));
}

TEST_F(PathTest, ShortReadsAndCopiesAreReported) {
    dir_.write("src", "0123456789");
    File in, out;
    ASSERT_TRUE(File::open("src", kRead, &in).ok());
    ASSERT_TRUE(File::open("dst", kWrite | kCreate | kTruncate, &out).ok());
    ASSERT_TRUE(copy_bytes(in, out, 4).ok());
    // Six bytes are left of the ten. They still reach the output before the shortage is reported,
    // as the full content of dst shows.
    Status s = copy_bytes(in, out, 100);
    EXPECT_EQ(s.err(), ENODATA);
    ASSERT_TRUE(out.close().ok());
    EXPECT_EQ(dir_.read("dst"), "0123456789");
    char buf[4];
    // From offset 8 there are two bytes left of the four asked for.
    ASSERT_TRUE(in.seek(8).ok());
    EXPECT_EQ(in.read_exact(buf, 4).err(), ENODATA);
}

TEST_F(PathTest, ExclusiveLockWithoutWaitFailsWhileHeld) {
    dir_.write("f", "");
    File a, b;
    ASSERT_TRUE(File::open("f", kRead, &a).ok());
    // Both handles belong to one process and must still conflict, so the lock has to go with the
    // open file and not with the process.
    ASSERT_TRUE(File::open("f", kRead, &b).ok());
    ASSERT_TRUE(a.lock(Lock::Shared, false).ok());
    EXPECT_EQ(b.lock(Lock::Exclusive, false).err(), EWOULDBLOCK);
    ASSERT_TRUE(a.unlock().ok());
    EXPECT_TRUE(b.lock(Lock::Exclusive, false).ok());
}

TEST_F(PathTest, ProgramsAreFoundWithoutTheirDosExtension) {
#ifdef _WIN32
    GTEST_SKIP() << "shell scripts and /bin/sh; Windows starts .exe files (windows_test)";
#else
    dir_.write("bin/Helper", "#!/bin/sh\nexit 7\n");
    ::chmod("bin/Helper", 0755);
    dir_.write("here", "#!/bin/sh\necho \"$1|$EXTRA\" > out.txt\nexit 3\n");
    ::chmod("here", 0755);
    ::setenv("PATH", (fs::current_path() / "bin").c_str(), 1);
    // The extension is dropped and the rest matched without regard to case, so HELPER.EXE starts
    // bin/Helper through PATH.
    EXPECT_EQ(run_program({"HELPER.EXE"}), 7);
    EXPECT_EQ(run_program({"helper.com"}), 7);
    // -1 stands for a program that could not be found, apart from the exit codes a program returns
    // itself.
    EXPECT_EQ(run_program({"nosuch.exe"}), -1);
    // "here" is found in the current folder, as PATH names just bin. The argument with a space
    // must arrive as a single $1.
    EXPECT_EQ(run_program({"here", "a b"}, {{"EXTRA", "v"}}), 3);
    EXPECT_EQ(dir_.read("out.txt"), "a b|v\n");
    ::unsetenv("COMSPEC");
    EXPECT_EQ(command_interpreter(), "/bin/sh");
    ::setenv("PATH", "/usr/bin:/bin", 1);
    EXPECT_EQ(run_command_line("exit 5"), 5);
#endif
}

TEST(Random, EveryValueOccursAndNoneFallsOutside) {
    int counts[36] = {};
    for (int i = 0; i < 36000; ++i) {
        std::uint32_t r = random_below(36);
        ASSERT_LT(r, 36u);
        ++counts[r];
    }
    for (int c : counts) {  // expected 1000 each; 700 is more than nine deviations away
        EXPECT_GT(c, 700);
        EXPECT_LT(c, 1300);
    }
}

}  // namespace
