// End-to-end runs of the built program on session files made in the test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "examples/generator/fixtures.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "tests/support/support.h"

namespace {

using platform::T;
using support::RunResult;
using support::TempDir;
namespace frontdoor = fixtures::frontdoor;

constexpr char kFile[] = "PASSWORD.FD";

// A record as FrontDoor may leave it: bytes behind the password's NUL and a status other
// than 1, which a move must carry over unchanged.
std::string old_record(const fixtures::Address& a, const std::string& password) {
    return fixtures::frontdoor::record({a, password, "junk####", 0x20});
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

const std::string kUsage = joined({
    "",
    " Use ZELM:",
    "",
    "     <path+sessionfile> Aktion Fido-AKA Passwort",
    "",
    // the examples carry a point: without one an address is refused
    " ZELM C:\\FD\\PASSWORD.FD ADD 9:999/9999.0 PASSWORT",
    " ZELM C:\\FD\\PASSWORD.FD ADD! 9:999/9999.0 PASSWORT",
    " ZELM C:\\FD\\PASSWORD.FD DEL 9:999/9999.0",
    "",
    " ADD! = <sessionfile> wird angelegt wenn nicht vorhanden",
    "        <sessionfile> will be created when not found",
    T(" --dry-run vor den Argumenten: alles prüfen und zeigen, nichts schreiben"),
    "        before the arguments: check and show all, write nothing",
});

// The console text behind the empty line and the banner that open every run.
std::string after_banner(const RunResult& r) {
    std::vector<std::string> lines = support::lines_of(r.out);
    EXPECT_GE(lines.size(), 2u);
    if (lines.size() < 2) return {};
    EXPECT_EQ(lines[0], "");
    const std::string tail = "1.5 OS/2";
    EXPECT_TRUE(lines[1].size() > tail.size() &&
                lines[1].compare(lines[1].size() - tail.size(), tail.size(), tail) == 0)
        << "banner: " << lines[1];
    std::size_t start = lines[0].size() + 1 + lines[1].size() + 1;
    return r.out.substr(std::min(start, r.out.size()));
}

class Zelm : public ::testing::Test {
  protected:
    RunResult zelm(const std::vector<std::string>& args,
                   std::vector<std::pair<std::string, std::string>> env = {}) {
        support::RunOptions options;
        options.cwd = dir_.path();
        options.env = std::move(env);
        options.unset_env = {"QUILDAR_DRYRUN", "QUILDAR_IDEMPOTENT"};
        return support::run(support::program("zelm"), args, options);
    }
    // Every name in the folder with its bytes (folders as "<dir>").
    std::map<std::string, std::string> folder() {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            out[e.path().filename().string()] =
                e.is_regular_file() ? support::read_file(e.path()) : "<dir>";
        return out;
    }
    void put(const std::string& bytes) { dir_.write(kFile, bytes); }
    std::string file() { return dir_.read(kFile); }

    TempDir dir_;
};

TEST_F(Zelm, UsageEndsWithZero) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"?"}, {"?", "ADD", "1:2/3.4", "secret"}, {"?", "DEL", "bad address"}, {kFile, "ADD"},
    };
    put(old_record({1, 2, 3, 4}, "pw"));
    const std::string before = file();
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        RunResult r = zelm(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(after_banner(r), kUsage);
        EXPECT_EQ(file(), before);
    }
}

TEST_F(Zelm, BadAddressNamesItsPartAndTouchesNothing) {
    const struct {
        const char* aka;
        const char* part;
    } cases[] = {
        {"1:2/3", "Point"},       {"9:999/9999", "Point"}, {"1::3.0", "Node"},
        {"70000:1/1.0", "Zone"},  {"1:65536/1.0", "Net"},  {"a:b/c.d", "Zone"},
        {"$FFFF:1/1.x", "Point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aka);
        RunResult r = zelm({kFile, "ADD!", c.aka, "pw"});
        EXPECT_EQ(r.exit_code, 6);
        EXPECT_EQ(after_banner(r),
                  "\n Fehler in der AKA / Bad AKA (" + std::string(c.part) + ").\n" + kUsage);
        EXPECT_FALSE(dir_.exists(kFile)) << "the file must not be created";
    }
}

TEST_F(Zelm, FileThatCannotBeOpened) {
    // the file is named with its full path
    const std::string full = (dir_ / "password.fd").string();
    const std::string open_error =
        joined({"", "Die Datei: " + full, "",
                T("konnte nicht geöffnet werden. Befehl zur Erstellung nicht gegeben."), "",
                "File can`t open. Order to create not presented."}) +
        kUsage;
    const struct {
        bool directory;
        const char* action;
        int code;
    } cases[] = {
        {false, "ADD", 7}, {false, "add", 7}, {false, "DEL", 7}, {false, "XYZ", 7},
        {true, "ADD", 7},  {true, "DEL", 7},  {true, "ADD!", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.directory ? " on a directory" : " on no file"));
        if (c.directory) std::filesystem::create_directory(dir_ / "password.fd");
        RunResult r = zelm({"password.fd", c.action, "1:2/3.4", "pw"});
        EXPECT_EQ(r.exit_code, c.code);
        if (c.code == 7) {
            EXPECT_EQ(after_banner(r), open_error);
        } else {
            EXPECT_EQ(after_banner(r).rfind("\nDie Datei: " + full +
                                                "\n\nkonnte nicht angelegt "
                                                "werden. / File can`t be created. (",
                                            0),
                      0u)
                << r.out;
        }
        EXPECT_EQ(dir_.exists("password.fd"), c.directory);
        if (c.directory) {
            EXPECT_TRUE(std::filesystem::is_directory(dir_ / "password.fd"));
            std::filesystem::remove(dir_ / "password.fd");
        }
    }
}

TEST_F(Zelm, AddBangCreatesTheMissingFile) {
    // the address is shown as given, the password masked
    RunResult r = zelm({kFile, "ADD!", "$2:240/5.17", "secret"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(after_banner(r), joined({"", T("  AKTION: Hinzufügen / Add"), "    FILE: PASSWORD.FD",
                                       "     AKA: $2:240/5.17", "     PWD: ******", "",
                                       "  Schreiben... / Writing...  OK!", ""}));
    EXPECT_EQ(file(), frontdoor::record({{2, 240, 5, 17}, "secret", "", 1}));
}

TEST_F(Zelm, AddAppendsBehindTheRecordsThatAreThere) {
    // the new address differs from the first record in its point only
    const std::string before = old_record({1, 2, 3, 4}, "one") + old_record({1, 2, 3, 6}, "two");
    const struct {
        const char* action;
        std::vector<std::string> password;  // empty: not given
        std::string field;
    } cases[] = {
        {"ADD", {"12345678"}, "12345678"},
        {"ADD!", {"ab"}, "ab"},
        {"ADD", {""}, ""},
        {"ADD", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + ::testing::PrintToString(c.password));
        put(before);
        std::vector<std::string> args = {kFile, c.action, "1:2/3.5"};
        args.insert(args.end(), c.password.begin(), c.password.end());
        RunResult r = zelm(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.out.find("     PWD: " + std::string(c.field.size(), '*') + "\n"),
                  std::string::npos);
        EXPECT_EQ(file(), before + frontdoor::record({{1, 2, 3, 5}, c.field, "", 1}));
    }
}

TEST_F(Zelm, AddRefusesWithoutChange) {
    const std::string before = old_record({1, 2, 3, 4}, "one") + old_record({2, 240, 5, 17}, "two");
    const std::string duplicate = "\n AKA bereits vorhanden. / System already exists.\n";
    const std::string too_long = "\n Passwort zu lang. / Password to long. (max. 8)\n" + kUsage;
    const struct {
        const char* action;
        const char* aka;
        const char* password;
        int code;
        std::string text;
    } cases[] = {
        {"ADD", "2:240/5.17", "pw", 5, duplicate},
        {"ADD!", "2:240/5.17", "pw", 5, duplicate},
        // the address is looked for before the password is checked
        {"ADD", "2:240/5.17", "123456789", 5, duplicate},
        {"ADD", "2:240/5.18", "123456789", 9, too_long},
        {"ADD!", "2:240/5.18", "123456789", 9, too_long},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.aka + " " + c.password);
        put(before);
        RunResult r = zelm({kFile, c.action, c.aka, c.password});
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(after_banner(r), c.text);
        EXPECT_EQ(file(), before);
    }
}

TEST_F(Zelm, AddBangWithLongPasswordCreatesNoFile) {
    RunResult r = zelm({kFile, "ADD!", "1:2/3.4", "123456789"});
    EXPECT_EQ(r.exit_code, 9);
    EXPECT_EQ(after_banner(r), "\n Passwort zu lang. / Password to long. (max. 8)\n" + kUsage);
    EXPECT_FALSE(dir_.exists(kFile));
}

TEST_F(Zelm, FileWithPartialRecordIsRefused) {
    const std::string bad_length =
        T("\n Dateilänge kein Vielfaches von 18 Bytes, Datei unverändert. / "
          "File length not a multiple of 18 bytes, file left unchanged.\n");
    const std::string seventeen = old_record({1, 2, 3, 4}, "pw").substr(0, 17);
    const std::string two_and_a_bit =
        old_record({1, 2, 3, 4}, "pw") + old_record({1, 2, 3, 5}, "pw") + "\x01\x00\x02";
    for (const std::string& content : {seventeen, two_and_a_bit}) {
        for (const char* action : {"ADD", "ADD!", "DEL"}) {
            SCOPED_TRACE(std::string(action) + " on " + std::to_string(content.size()) + " bytes");
            put(content);
            RunResult r = zelm({kFile, action, "1:2/3.4", "pw"});
            EXPECT_EQ(r.exit_code, 12);
            EXPECT_EQ(after_banner(r), bad_length);
            EXPECT_EQ(file(), content);
        }
    }
}

TEST_F(Zelm, UnknownActionDoesNothing) {
    const std::string before = old_record({1, 2, 3, 4}, "pw");
    for (const char* action : {"add", "del", "Add!", "REMOVE"}) {
        SCOPED_TRACE(action);
        put(before);
        RunResult r = zelm({kFile, action, "1:2/3.4", "pw"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(after_banner(r), "");
        EXPECT_EQ(file(), before);
    }
}

std::string delete_header(const std::string& aka) {
    return joined(
        {"", T("  AKTION: Löschen / Delete"), "    FILE: PASSWORD.FD", "     AKA: " + aka, ""});
}

TEST_F(Zelm, DeleteClosesTheGap) {
    const std::string a = old_record({1, 2, 3, 4}, "aaa");
    const std::string b = old_record({2, 240, 5, 17}, "bbb");
    const std::string c = old_record({1, 2, 3, 5}, "ccc");
    const std::string a_again = old_record({1, 2, 3, 4}, "dup");
    const struct {
        std::string before;
        const char* aka;
        std::string after;
        int moved;
    } cases[] = {
        {a + b + c, "1:2/3.4", b + c, 2},
        {a + b + c, "2:240/5.17", a + c, 1},
        {a + b + c, "1:2/3.5", a + b, 0},
        {a, "1:2/3.4", "", 0},
        // only the first of two entries for one address goes
        {a + b + a_again, "1:2/3.4", b + a_again, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.aka) + " of " + std::to_string(k.before.size() / 18));
        put(k.before);
        // the address is shown as read, in decimal
        std::string given = std::string(" ") + k.aka + " ";
        RunResult r = zelm({kFile, "DEL", given});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(after_banner(r), delete_header(k.aka) + std::string(k.moved, '\n') +
                                       T(" Lösche... / Deleting...  OK!\n\n"));
        EXPECT_EQ(file(), k.after);
    }
}

TEST_F(Zelm, DeleteOfMissingEntryChangesNothing) {
    for (const std::string& before :
         {std::string(), old_record({1, 2, 3, 4}, "pw") + old_record({1, 2, 4, 3}, "pw")}) {
        SCOPED_TRACE(before.size());
        put(before);
        RunResult r = zelm({kFile, "DEL", "1:2/3.3", "ignored"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(after_banner(r), delete_header("1:2/3.3") +
                                       T(" Kein Eintrag für 1:2/3.3 gefunden, nichts zu löschen. "
                                         "/ No entry for 1:2/3.3 found, nothing to remove.\n\n"));
        EXPECT_EQ(file(), before);
    }
}

// --help and --version print and end with 0 and write nothing; any other first argument
// beginning with "-" is a usage error, never a file name.
TEST_F(Zelm, Options) {
    put(old_record({1, 2, 3, 4}, "pw"));
    dir_.write("-x", "a file with an odd name");
    const auto before = folder();
    const std::string unknown = "\n Unbekannte Option / Unknown option: ";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string text;
    } cases[] = {
        {{"--help"}, 0, kUsage},
        {{"--help", kFile, "ADD", "1:2/3.9", "pw"}, 0, kUsage},
        {{"--dry-run", "--help"}, 0, kUsage},
        {{"--version"}, 0, ""},
        {{"-x", "ADD", "1:2/3.9", "pw"}, 16, unknown + "-x\n" + kUsage},
        {{"--remove", kFile, "DEL", "1:2/3.4"}, 16, unknown + "--remove\n" + kUsage},
        {{"-", kFile, "ADD", "1:2/3.9"}, 16, unknown + "-\n" + kUsage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        RunResult r = zelm(c.args);
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(after_banner(r), c.text);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(folder(), before);
    }
}

// The examples of the usage text work as they are written there.
TEST_F(Zelm, UsageExamplesRun) {
    std::vector<std::vector<std::string>> examples;
    for (const std::string& line : support::lines_of(kUsage)) {
        if (line.rfind(" ZELM ", 0) != 0) continue;
        std::vector<std::string> words;
        std::size_t at = 6;
        while (at < line.size()) {
            std::size_t end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            words.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        words[0] = kFile;
        examples.push_back(words);
    }
    ASSERT_EQ(examples.size(), 3u);
    // ADD on a missing file, ADD! that makes it, ADD of the same address, DEL
    const int codes[] = {7, 0, 5};
    RunResult r = zelm(examples[0]);
    EXPECT_EQ(r.exit_code, codes[0]) << r.out;
    r = zelm(examples[1]);
    EXPECT_EQ(r.exit_code, codes[1]) << r.out;
    EXPECT_EQ(file(), frontdoor::record({{9, 999, 9999, 0}, "PASSWORT", "", 1}));
    r = zelm(examples[0]);
    EXPECT_EQ(r.exit_code, codes[2]) << r.out;
    r = zelm(examples[2]);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(file(), "");
}

// A dry run checks everything and ends with the code the real run would end with, shows
// the entry, and leaves every file as it was, creating none.
TEST_F(Zelm, DryRun) {
    const std::string a = old_record({1, 2, 3, 4}, "aaa");
    const std::string b = old_record({2, 240, 5, 17}, "bbbbbbb");
    const std::string dry = T(" Probelauf, nichts geschrieben. / Dry run, nothing written.\n\n");
    const std::string add_block =
        joined({"", T("  AKTION: Hinzufügen / Add"), "    FILE: PASSWORD.FD", "     AKA: 4:5/6.7",
                "     PWD: ******", ""});
    using Env = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        bool exists;
        std::vector<std::string> args;
        Env env;
        int code;
        std::string text;  // empty: not compared
    } cases[] = {
        {"ADD", true, {"--dry-run", kFile, "ADD", "4:5/6.7", "secret"}, {}, 0, add_block + dry},
        {"ADD by the variable",
         true,
         {kFile, "ADD", "4:5/6.7", "secret"},
         {{"QUILDAR_DRYRUN", "1"}},
         0,
         add_block + dry},
        {"ADD! on no file",
         false,
         {"--dry-run", kFile, "ADD!", "4:5/6.7", "secret"},
         {},
         0,
         add_block + dry},
        {"DEL shows the entry with its password masked",
         true,
         {"--dry-run", kFile, "DEL", "2:240/5.17"},
         {},
         0,
         delete_header("2:240/5.17") + "   EINTRAG / ENTRY 2: 2:240/5.17  PWD: *******\n\n" + dry},
        {"DEL of no entry",
         true,
         {"--dry-run", kFile, "DEL", "2:240/5.18"},
         {},
         0,
         delete_header("2:240/5.18") +
             T(" Kein Eintrag für 2:240/5.18 gefunden, nichts zu löschen. / No entry for "
               "2:240/5.18 found, nothing to remove.\n\n")},
        {"ADD of an address that is there",
         true,
         {"--dry-run", kFile, "ADD", "1:2/3.4", "pw"},
         {},
         5,
         ""},
        {"a password too long",
         true,
         {"--dry-run", kFile, "ADD", "1:2/3.5", "123456789"},
         {},
         9,
         ""},
        {"ADD without the file", false, {"--dry-run", kFile, "ADD", "1:2/3.5", "pw"}, {}, 7, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exists) put(a + b);
        const auto before = folder();
        RunResult r = zelm(c.args, c.env);
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        if (!c.text.empty()) {
            EXPECT_EQ(after_banner(r), c.text);
        }
        EXPECT_EQ(folder(), before);
        std::filesystem::remove(dir_ / kFile);
    }
    // the variable set to "0" or empty is no dry run
    for (const char* value : {"0", ""}) {
        SCOPED_TRACE(std::string("QUILDAR_DRYRUN=") + value);
        put(a);
        RunResult r = zelm({kFile, "ADD", "4:5/6.7", "pw"}, {{"QUILDAR_DRYRUN", value}});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(file(), a + frontdoor::record({{4, 5, 6, 7}, "pw", "", 1}));
    }
}

// QUILDAR_IDEMPOTENT: an add of an address that has an entry is success and writes
// nothing, in a dry run too; every other check keeps its code (a password that is too long
// is named even though the entry stands), and without the variable the code stays 5. A
// delete of no entry says there is nothing to remove and ends with 0 either way.
TEST_F(Zelm, IdempotentAddOfAnAddressThatIsThere) {
    const std::string a = old_record({1, 2, 3, 4}, "aaa");
    const std::string b = old_record({2, 240, 5, 17}, "bbb");
    const std::string there =
        "\n AKA 2:240/5.17 bereits vorhanden, nichts geschrieben. / 2:240/5.17 already there, "
        "nothing written.\n\n";
    using Env = std::vector<std::pair<std::string, std::string>>;
    const Env on{{"QUILDAR_IDEMPOTENT", "1"}};
    const struct {
        const char* what;
        std::string file;  // "" for none
        std::vector<std::string> args;
        Env env;
        int code;
        std::string text;  // empty: not compared
        std::string after;
    } cases[] = {
        {"ADD", a + b, {kFile, "ADD", "2:240/5.17", "other"}, on, 0, there, a + b},
        {"ADD!", a + b, {kFile, "ADD!", "2:240/5.17", "bbb"}, on, 0, there, a + b},
        {"written otherwise", a + b, {kFile, "ADD", "$2:$F0/5.17", "bbb"}, on, 0, there, a + b},
        {"rehearsed", a + b, {"--dry-run", kFile, "ADD", "2:240/5.17", "x"}, on, 0, there, a + b},
        {"rehearsed by the variable",
         a + b,
         {kFile, "ADD", "2:240/5.17", "x"},
         {{"QUILDAR_IDEMPOTENT", "yes"}, {"QUILDAR_DRYRUN", "1"}},
         0,
         there,
         a + b},
        {"DEL of no entry",
         a,
         {kFile, "DEL", "2:240/5.17"},
         on,
         0,
         delete_header("2:240/5.17") +
             T(" Kein Eintrag für 2:240/5.17 gefunden, nichts zu löschen. / No entry for "
               "2:240/5.17 found, nothing to remove.\n\n"),
         a},
        // what is not there yet is added as always
        {"ADD of a new address",
         a,
         {kFile, "ADD", "2:240/5.17", "bbb"},
         on,
         0,
         "",
         a + frontdoor::record({{2, 240, 5, 17}, "bbb", "", 1})},
        // the other checks come first
        {"password too long",
         a + b,
         {kFile, "ADD", "2:240/5.17", "123456789"},
         on,
         9,
         "\n Passwort zu lang. / Password to long. (max. 8)\n" + kUsage,
         a + b},
        {"partial record",
         a + b + "x",
         {kFile, "ADD", "2:240/5.17", "bbb"},
         on,
         12,
         "",
         a + b + "x"},
        {"bad address", a + b, {kFile, "ADD", "2:240/5", "bbb"}, on, 6, "", a + b},
        {"no file", "", {kFile, "ADD", "2:240/5.17", "bbb"}, on, 7, "", ""},
        // "0" or empty asks for nothing
        {"variable 0",
         a + b,
         {kFile, "ADD", "2:240/5.17", "bbb"},
         {{"QUILDAR_IDEMPOTENT", "0"}},
         5,
         "\n AKA bereits vorhanden. / System already exists.\n",
         a + b},
        {"variable empty",
         a + b,
         {kFile, "ADD!", "2:240/5.17", "bbb"},
         {{"QUILDAR_IDEMPOTENT", ""}},
         5,
         "",
         a + b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ / kFile);
        if (!c.file.empty()) put(c.file);
        const auto before = folder();
        RunResult r = zelm(c.args, c.env);
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        if (!c.text.empty()) {
            EXPECT_EQ(after_banner(r), c.text);
        }
        if (c.after == c.file) {
            EXPECT_EQ(folder(), before);
        } else {
            EXPECT_EQ(file(), c.after);
        }
    }
}

TEST_F(Zelm, EmptyFileTakesItsFirstRecord) {
    put("");
    RunResult r = zelm({kFile, "ADD", "1:2/3.4", "pw"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(file(), frontdoor::record({{1, 2, 3, 4}, "pw", "", 1}));
}

// More records than fit in 8 bits and than one block of the search and the move holds.
TEST_F(Zelm, LargeFile) {
    const int n = 8000;
    std::vector<std::string> records;
    for (int i = 0; i < n; ++i)
        records.push_back(old_record(
            {2, static_cast<std::uint16_t>(i / 1000), static_cast<std::uint16_t>(i % 1000), 0},
            "p"));
    auto all_but = [&records](int skip) {
        std::string s;
        for (int i = 0; i < static_cast<int>(records.size()); ++i)
            if (i != skip) s += records[static_cast<std::size_t>(i)];
        return s;
    };
    put(all_but(-1));

    RunResult r = zelm({kFile, "ADD", "2:7/999.0", "pw"});  // the last record
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(file(), all_but(-1));

    r = zelm({kFile, "DEL", "2:0/1.0"});  // the second record
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(after_banner(r), delete_header("2:0/1.0") + std::string(n - 2, '\n') +
                                   T(" Lösche... / Deleting...  OK!\n\n"));
    EXPECT_EQ(file(), all_but(1));

    r = zelm({kFile, "ADD", "2:0/1.0", "pw"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(file(), all_but(1) + frontdoor::record({{2, 0, 1, 0}, "pw", "", 1}));
}

// A second run waits while another holds the file, then goes on.
TEST_F(Zelm, WaitsForTheLock) {
    put(old_record({1, 2, 3, 4}, "pw"));
    const std::string before = file();
    platform::File holder;
    ASSERT_TRUE(platform::File::open((dir_ / kFile).string(), platform::kRead, &holder).ok());
    ASSERT_TRUE(holder.lock(platform::Lock::Exclusive, false).ok());

    RunResult r;
    std::thread second([&] { r = zelm({kFile, "ADD", "1:2/3.5", "pw"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(file(), before) << "the file changed while another run held it";
    // the holder lets go as a run ends (Windows renames over no file that is still open)
    ASSERT_TRUE(holder.close().ok());
    second.join();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(file(), before + frontdoor::record({{1, 2, 3, 5}, "pw", "", 1}));
}

// Runs at once neither lose a record nor add one twice.
TEST_F(Zelm, RunsAtOnceKeepEveryRecordOnce) {
    put("");
    const std::vector<std::string> akas = {"1:1/1.1", "1:1/1.2", "1:1/1.3",
                                           "1:1/1.1", "1:1/1.2", "1:1/1.3"};
    std::vector<RunResult> results(akas.size());
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < akas.size(); ++i)
        runs.emplace_back([&, i] { results[i] = zelm({kFile, "ADD", akas[i], "pw"}); });
    for (std::thread& t : runs) t.join();

    int added = 0;
    int present = 0;
    for (const RunResult& r : results) {
        added += r.exit_code == 0;
        present += r.exit_code == 5;
    }
    EXPECT_EQ(added, 3);
    EXPECT_EQ(present, 3);
    const std::string after = file();
    ASSERT_EQ(after.size(), 3 * 18u);
    for (std::uint16_t point : {1, 2, 3}) {
        EXPECT_NE(after.find(frontdoor::record({{1, 1, 1, point}, "pw", "", 1})), std::string::npos)
            << point;
    }
}

}  // namespace
