// What only Windows has: drive letters and UNC names, the products' sharing modes, the
// rewrite's commit by hard link and MoveFileExW, access lists in place of mode bits, and
// programs started with a wide command line and through cmd.exe.
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/rewrite.h"
#include "platform/system.h"
#include "platform/win32/security.h"
#include "tests/support/in_dir.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using support::InDir;

// Another program's open of a file, with the sharing it allows others.
HANDLE hold(const char* name, DWORD access, DWORD share) {
    return CreateFileA(name, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

RewriteOptions options(const char* temp, const char* backup = "", bool wait = true,
                       bool may_create = false) {
    RewriteOptions o;
    o.temp_name = temp;
    o.backup = backup;
    o.wait = wait;
    o.may_create = may_create;
    return o;
}

fs::path child() {
    return fs::path(support::default_bin_dir()).parent_path() / "tests" / "platform_child.exe";
}

// Sets a variable of this process for the length of a test.
class EnvValue {
  public:
    // a null value removes the variable
    EnvValue(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t buf[32768];
        DWORD n = GetEnvironmentVariableW(name, buf, 32768);
        had_ = n > 0 && n < 32768;
        if (had_) old_.assign(buf, n);
        SetEnvironmentVariableW(name, value);
    }
    ~EnvValue() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

  private:
    const wchar_t* name_;
    bool had_ = false;
    std::wstring old_;
};

// An entry of an access list, its SID as text ("S-1-5-18").
struct Entry {
    std::string sid;
    int type = 0;
    int flags = 0;
    ACCESS_MASK mask = 0;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "(" << e.type << ";" << e.flags << ";" << std::hex << e.mask << std::dec << ";"
              << e.sid << ")";
}

std::string sid_text(PSID sid) {
    char* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &text)) return "";
    std::string out = text;
    LocalFree(text);
    return out;
}

// A file's owner and access list as the system reports them (GetFileSecurityW).
struct AccessList {
    bool read = false;
    bool is_protected = false;
    std::string owner;
    std::vector<Entry> entries;

    const Entry* find(const std::string& sid) const {
        for (const Entry& e : entries)
            if (e.sid == sid) return &e;
        return nullptr;
    }
};

AccessList access_list(const std::string& name) {
    AccessList out;
    const std::wstring w = fs::path(name).wstring();
    const SECURITY_INFORMATION which = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    GetFileSecurityW(w.c_str(), which, nullptr, 0, &size);
    std::vector<std::uint64_t> buf(size / 8 + 1);
    PSECURITY_DESCRIPTOR sd = buf.data();
    if (size == 0 || !GetFileSecurityW(w.c_str(), which, sd, size, &size)) return out;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    if (!GetSecurityDescriptorControl(sd, &control, &revision) ||
        !GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) ||
        !GetSecurityDescriptorOwner(sd, &owner, &defaulted))
        return out;
    out.is_protected = (control & SE_DACL_PROTECTED) != 0;
    out.owner = sid_text(owner);
    for (DWORD i = 0; present && dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return out;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
            header->AceType != ACCESS_DENIED_ACE_TYPE) {
            out.entries.push_back({"?", header->AceType, header->AceFlags, 0});
            continue;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);  // a denied one is laid out alike
        out.entries.push_back(
            {sid_text(&allowed->SidStart), header->AceType, header->AceFlags, allowed->Mask});
    }
    out.read = true;
    return out;
}

// Sets a file's or folder's access list from its SDDL form ("D:P(A;OICI;FA;;;WD)"); a
// "P" marks it protected, else it takes its folder's inheritable entries too.
bool set_access_list(const std::string& name, const std::string& sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr))
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorControl(sd, &control, &revision);
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    std::wstring w = fs::path(name).wstring();
    const DWORD e = SetNamedSecurityInfoW(
        w.data(), SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION |
            ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                           : UNPROTECTED_DACL_SECURITY_INFORMATION),
        nullptr, nullptr, dacl, nullptr);
    LocalFree(sd);
    return e == ERROR_SUCCESS;
}

// The user this test runs as.
std::string user_sid() {
    std::vector<unsigned char> sid;
    return platform::win32::token_user(&sid).ok() ? sid_text(sid.data()) : "";
}

constexpr const char* kSystem = "S-1-5-18";
constexpr const char* kEveryone = "S-1-1-0";
constexpr const char* kUsers = "S-1-5-32-545";

// Gives `folder` an access list that hands everybody everything on, and tells whether the
// system keeps access lists as they are given. Wine does not: it derives them from the
// Unix mode bits, so it shows entries only for the user, SYSTEM and Everyone, and neither
// a protected list, an inherited entry nor another owner.
bool open_to_everybody(const std::string& folder, const std::string& user) {
    EXPECT_TRUE(
        set_access_list(folder, "D:P(A;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + ")"));
    const bool kept = access_list(folder).is_protected;
    if (!kept) {
        const std::string note =
            "this system keeps no access list as given (wine derives them from the Unix mode "
            "bits): protected lists, inherited entries, owners and the entries of groups "
            "cannot be shown; the entries for the user, SYSTEM and Everyone are checked";
        ::testing::Test::RecordProperty("note", note);
        std::printf("[   NOTE   ] %s\n", note.c_str());
    }
    return kept;
}

TEST(WindowsPaths, DriveLettersAndUncNamesSplitJoinAndResolveLexically) {
    struct Case {
        const char* name;
        const char* dir;
        const char* base;
        const char* full;
    } cases[] = {
        {"C:\\FIDO\\..\\NODE\\x.cfg", "C:\\FIDO\\..\\NODE\\", "x.cfg", "C:\\NODE\\x.cfg"},
        {"D:/fido/./fastecho.cfg", "D:/fido/./", "fastecho.cfg", "D:\\fido\\fastecho.cfg"},
        {"\\\\server\\share\\fido\\..\\imail\\NODES.DAT", "\\\\server\\share\\fido\\..\\imail\\",
         "NODES.DAT", "\\\\server\\share\\imail\\NODES.DAT"},
        {"C:\\fido\\", "C:\\fido\\", "", "C:\\fido\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dir_part(c.name), c.dir) << c.name;
        EXPECT_EQ(base_part(c.name), c.base) << c.name;
        EXPECT_EQ(full_path(c.name), c.full) << c.name;
    }
    EXPECT_EQ(join_path("C:\\fido", "x.cfg"), "C:\\fido\\x.cfg");
    EXPECT_EQ(join_path("C:", "x.cfg"), "C:\\x.cfg");
    EXPECT_EQ(native_path("//server/share/a"), "\\\\server\\share\\a");
}

using WindowsFiles = InDir;

TEST_F(WindowsFiles, AFileKeepsItsSpellingOnDiskWhenReplacedUnderAnother) {
    dir_.write("FastEcho.Cfg", "old");
    EXPECT_EQ(resolve("FASTECHO.CFG"), "FastEcho.Cfg");
    EXPECT_EQ(full_path("fastecho.cfg"), full_path("fastecho.cfg"));
    Rewrite rw;
    ASSERT_TRUE(rw.open("fastecho.cfg", options("morvane.$$$")).ok());
    rw.write("new");
    ASSERT_TRUE(rw.commit().ok());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"FastEcho.Cfg"});
    EXPECT_EQ(dir_.read("FastEcho.Cfg"), "new");
}

TEST_F(WindowsFiles, SharingModesOfOtherProgramsAreReportedBusy) {
    dir_.write("FMAIL.NOD", "nodes");
    {
        // another program reads it and lets nobody write: readable, not replaceable
        HANDLE h = hold("FMAIL.NOD", GENERIC_READ, FILE_SHARE_READ);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::string content;
        EXPECT_TRUE(read_file("fmail.nod", &content).ok());
        EXPECT_EQ(content, "nodes");
        File f;
        EXPECT_TRUE(File::open("FMAIL.NOD", kReadWrite, &f).is_busy());
        Rewrite rw;
        EXPECT_TRUE(rw.open("FMAIL.NOD", options("orvel.$$$", "", false)).is_busy());
        CloseHandle(h);
    }
    {
        // another program holds it denying everything: not even readable
        HANDLE h = hold("FMAIL.NOD", GENERIC_READ | GENERIC_WRITE, 0);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        File f;
        EXPECT_TRUE(File::open("FMAIL.NOD", kRead, &f).is_busy());
        CloseHandle(h);
    }
    EXPECT_EQ(dir_.read("FMAIL.NOD"), "nodes");
}

TEST_F(WindowsFiles, LocksHinderOtherLocksButNeverTheBytes) {
    dir_.write("f", "bytes");
    File a, b;
    ASSERT_TRUE(File::open("f", kReadWrite, &a).ok());
    ASSERT_TRUE(File::open("f", kReadWrite, &b).ok());
    ASSERT_TRUE(a.lock(Lock::Exclusive, false).ok());
    EXPECT_TRUE(b.lock(Lock::Shared, false).is_busy());
    char buf[5];
    EXPECT_TRUE(b.pread_exact(buf, 5, 0).ok());     // a lock is no sharing mode
    ASSERT_TRUE(a.lock(Lock::Shared, false).ok());  // changed, not added to
    EXPECT_TRUE(b.lock(Lock::Shared, false).ok());
    EXPECT_TRUE(a.lock(Lock::Exclusive, false).is_busy());
    ASSERT_TRUE(b.unlock().ok());

    // a waiting lock goes on once the holder lets go
    ASSERT_TRUE(a.lock(Lock::Exclusive, false).ok());
    std::thread release([&] {
        Sleep(200);
        a.unlock();
    });
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(b.lock(Lock::Exclusive, true).ok());
    EXPECT_GE(GetTickCount64() - start, 150u);
    release.join();
}

// A folder is locked as QUILDAR's script locks the folder of the file it edits: opened as
// a file and locked. Lockers keep out of each other's way, whatever the folder is called;
// files in the folder are made, renamed over and removed while it is locked, by this run's
// rewrite and by anybody, and it stays usable as the current folder.
TEST_F(WindowsFiles, AFolderIsLockedWithoutHinderingItsFiles) {
    fs::create_directory("node");
    dir_.write("node/binkd.cfg", "old");
    File a, b, c;
    ASSERT_TRUE(File::open("node", kRead, &a).ok());
    ASSERT_TRUE(File::open("NODE\\", kRead, &b).ok());
    ASSERT_TRUE(File::open(dir_.path().string() + "\\node", kRead, &c).ok());
    ASSERT_TRUE(a.lock(Lock::Exclusive, false).ok());
    EXPECT_TRUE(b.lock(Lock::Exclusive, false).is_busy());
    EXPECT_TRUE(c.lock(Lock::Shared, false).is_busy());
    File other;  // another folder is another lock
    ASSERT_TRUE(File::open(".", kRead, &other).ok());
    EXPECT_TRUE(other.lock(Lock::Exclusive, false).ok());

    Rewrite rw;
    ASSERT_TRUE(rw.open("node/binkd.cfg", options("quildar.$$$")).ok());
    rw.copy_rest();
    rw.write("+new");
    ASSERT_TRUE(rw.commit().ok());
    EXPECT_EQ(dir_.read("node/binkd.cfg"), "old+new");
    Rewrite made;  // a new file takes the folder's lock too: it waits its turn
    EXPECT_TRUE(made.open("node/point.ctl", options("quildar.$$$", "", false, true)).is_busy());
    dir_.write("node/point.ctl", "x");
    EXPECT_TRUE(MoveFileExW(L"node\\point.ctl", L"node\\morvane.ctl", MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(DeleteFileW(L"node\\morvane.ctl"));
    EXPECT_TRUE(SetCurrentDirectoryW(L"node"));
    EXPECT_TRUE(SetCurrentDirectoryW(L".."));

    ASSERT_TRUE(a.unlock().ok());
    ASSERT_TRUE(b.lock(Lock::Exclusive, false).ok());
    EXPECT_TRUE(a.lock(Lock::Exclusive, false).is_busy());

    // a waiting lock goes on once the holder lets go (another run: another thread)
    ULONGLONG waited = 0;
    Status got;
    std::thread waiter([&] {
        const ULONGLONG start = GetTickCount64();
        got = c.lock(Lock::Exclusive, true);
        waited = GetTickCount64() - start;
        c.close();
    });
    Sleep(200);
    ASSERT_TRUE(b.close().ok());
    waiter.join();
    EXPECT_TRUE(got.ok()) << got.message();
    EXPECT_GE(waited, 150u);
}

TEST_F(WindowsFiles, TheRewriteKeepsABackupByLinkAndRefusesReadOnlyAndHeldFiles) {
    dir_.write("NODEFILE.FIX", "old");
    Rewrite rw;
    ASSERT_TRUE(rw.open("nodefile.fix", options("tambrook.$$$", "NODEFILE.BAK")).ok());
    rw.copy_rest();
    rw.write("+new");
    ASSERT_TRUE(rw.commit().ok());
    EXPECT_EQ(dir_.read("NODEFILE.FIX"), "old+new");
    EXPECT_EQ(dir_.read("NODEFILE.BAK"), "old");
    EXPECT_FALSE(dir_.exists("tambrook.$$$"));

    // a read-only file is refused before anything is written
    SetFileAttributesA("NODEFILE.FIX", FILE_ATTRIBUTE_READONLY);
    Rewrite ro;
    EXPECT_TRUE(ro.open("NODEFILE.FIX", options("tambrook.$$$")).is_read_only());
    SetFileAttributesA("NODEFILE.FIX", FILE_ATTRIBUTE_NORMAL);

    // a file that another program holds open (sharing everything) cannot be renamed over:
    // the commit reports it busy after a short wait, and the old file stands
    Rewrite held;
    ASSERT_TRUE(held.open("NODEFILE.FIX", options("tambrook.$$$")).ok());
    held.write("lost");
    HANDLE h =
        hold("NODEFILE.FIX", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    Status s = held.commit();
    CloseHandle(h);
    EXPECT_TRUE(s.is_busy()) << s.message();
    EXPECT_EQ(dir_.read("NODEFILE.FIX"), "old+new");
    EXPECT_FALSE(dir_.exists("tambrook.$$$"));
}

TEST_F(WindowsFiles, TheNewFileKeepsTheOldFilesMarks) {
    dir_.write("FMAIL.NOD", "old");
    SetFileAttributesA("FMAIL.NOD", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    Rewrite rw;
    ASSERT_TRUE(rw.open("FMAIL.NOD", options("orvel.$$$")).ok());
    rw.copy_rest();
    rw.write("+new");
    ASSERT_TRUE(rw.commit().ok());
    EXPECT_EQ(dir_.read("FMAIL.NOD"), "old+new");
    EXPECT_EQ(GetFileAttributesA("FMAIL.NOD") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// What POSIX creates readable by its owner alone (the logs, the control files, the kept
// values of a road, every temporary file) is the user's alone on Windows too, in a folder
// that hands everybody everything on; whatever is created with a mode open to others gets
// the folder's rights, as before.
TEST_F(WindowsFiles, AFileForItsOwnerAloneIsTheUsersAndTheSystemsOnly) {
    const std::string user = user_sid();
    ASSERT_NE(user, "");
    fs::create_directory("open");
    const bool kept = open_to_everybody("open", user);
    struct Case {
        const char* name;
        mode_t mode;
        bool rewrite;  // made by a rewrite of a file that did not exist
        bool owner_only;
    } cases[] = {
        {"open\\quildar.log", 0600, false, true},    {"open\\password.lst", 0400, false, true},
        {"open\\group.lst", 0640, false, false},     {"open\\nodes.lst", 0666, false, false},
        {"open\\quildar-1.offen", 0600, true, true}, {"open\\NODEFILE.IDX", 0644, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rewrite) {
            RewriteOptions o = options("made.$$$", "", true, true);
            o.new_mode = c.mode;
            Rewrite rw;
            ASSERT_TRUE(rw.open(c.name, o).ok());
            rw.write("made");
            ASSERT_TRUE(rw.commit().ok());
        } else {
            File f;
            ASSERT_TRUE(File::open(c.name, kWrite | kCreate | kAppend, &f, c.mode).ok());
            ASSERT_TRUE(f.write("made").ok());
            ASSERT_TRUE(f.close().ok());
        }
        EXPECT_EQ(dir_.read(c.name), "made");
        const AccessList list = access_list(c.name);
        ASSERT_TRUE(list.read);
        if (c.owner_only) {
            std::vector<std::string> sids;
            for (const Entry& e : list.entries) {
                EXPECT_EQ(e.type, ACCESS_ALLOWED_ACE_TYPE) << e;
                EXPECT_EQ(e.flags & INHERITED_ACE, 0) << e;
                sids.push_back(e.sid);
            }
            std::sort(sids.begin(), sids.end());
            std::vector<std::string> expected = {user, kSystem};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(sids, expected);
            if (kept) {
                EXPECT_TRUE(list.is_protected);
                EXPECT_EQ(list.owner, user);
            }
        } else {
            const Entry* everyone = list.find(kEveryone);
            ASSERT_NE(everyone, nullptr);
            EXPECT_EQ(everyone->type, ACCESS_ALLOWED_ACE_TYPE);
            if (kept) {
                EXPECT_FALSE(list.is_protected);
                EXPECT_NE(everyone->flags & INHERITED_ACE, 0) << *everyone;
            }
        }
    }
}

// A product file replaced by the rewrite keeps its access list, as its mode and owner on
// POSIX: its own entries, and protected or inheriting from the folder as it was.
TEST_F(WindowsFiles, AReplacedFileKeepsItsAccessList) {
    const std::string user = user_sid();
    ASSERT_NE(user, "");
    fs::create_directory("node");
    const bool kept = open_to_everybody("node", user);
    struct Case {
        const char* name;
        std::string list;
    } cases[] = {
        {"node\\FASTECHO.CFG", "D:P(A;;FA;;;SY)(A;;FA;;;" + user + ")(A;;FR;;;BU)(A;;FR;;;WD)"},
        {"node\\FMAIL.NOD", "D:(A;;FA;;;" + user + ")(A;;FR;;;BU)(A;;FR;;;WD)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write(c.name, "old");
        ASSERT_TRUE(set_access_list(c.name, c.list));
        const AccessList before = access_list(c.name);
        ASSERT_TRUE(before.read);
        // Everyone may read it: what the owner-only list of the new file lacks
        ASSERT_NE(before.find(kEveryone), nullptr);
        if (kept) {
            ASSERT_NE(before.find(kUsers), nullptr);
            ASSERT_EQ(before.is_protected, c.list.rfind("D:P", 0) == 0);
        }
        Rewrite rw;
        ASSERT_TRUE(rw.open(c.name, options("orvel.$$$")).ok());
        rw.copy_rest();
        rw.write("+new");
        ASSERT_TRUE(rw.commit().ok());
        EXPECT_EQ(dir_.read(c.name), "old+new");
        const AccessList after = access_list(c.name);
        ASSERT_TRUE(after.read);
        EXPECT_EQ(after.entries, before.entries);
        EXPECT_EQ(after.is_protected, before.is_protected);
        EXPECT_EQ(after.owner, before.owner);
    }
}

// The turn a change takes across its rename is the file's, however the file is named.
TEST_F(WindowsFiles, TheTurnOfAFileIsOneWhateverItsSpelling) {
    dir_.write("Areas of the node.cfg", "x");
    const std::string full = fs::absolute("Areas of the node.cfg").string();
    std::vector<std::string> others = {"\\\\?\\" + full, "AREAS OF THE NODE.CFG"};
    char short_name[MAX_PATH];
    const DWORD n = GetShortPathNameA(full.c_str(), short_name, MAX_PATH);
    if (n > 0 && n < MAX_PATH && full != short_name) others.push_back(short_name);
    File first;
    ASSERT_TRUE(sys::take_turn("Areas of the node.cfg", true, &first).ok());
    for (const std::string& other : others) {
        Status second;
        std::thread([&] {  // a named lock is its owner thread's again and again
            File f;
            second = sys::take_turn(other, false, &f);
        })
            .join();
        EXPECT_TRUE(second.is_busy()) << other << ": " << second.message();
    }
    // another file's turn is its own
    Status elsewhere;
    std::thread([&] {
        File f;
        elsewhere = sys::take_turn("Areas of the node.bak", false, &f);
    }).join();
    EXPECT_TRUE(elsewhere.ok()) << elsewhere.message();
}

TEST_F(WindowsFiles, ANewFileIsCreatedUnderTheFolderLock) {
    Rewrite first;
    ASSERT_TRUE(first.open("PASSWORD.FD", options("zelm.$$$", "", true, true)).ok());
    Rewrite second;
    EXPECT_TRUE(second.open("PASSWORD.FD", options("zelm.$$$", "", false, true)).is_busy());
    first.write("record");
    ASSERT_TRUE(first.commit().ok());
    EXPECT_EQ(dir_.read("PASSWORD.FD"), "record");
    EXPECT_TRUE(second.open("PASSWORD.FD", options("zelm.$$$", "", false)).ok());
}

TEST_F(WindowsFiles, ARunThatWaitedChangesTheFileTheRunBeforeItPutInPlace) {
    // Windows cannot rename over a file that is open, so the first run lets its old file go
    // just before the rename; the second one must still end up on the new file
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        dir_.write("QUILDAR.TXT", "1\r\n");
        Rewrite first;
        ASSERT_TRUE(first.open("QUILDAR.TXT", options("q1.$$$")).ok());
        std::string seen;
        Status second_commit;
        std::thread second([&] {
            Rewrite rw;
            second_commit = rw.open("QUILDAR.TXT", options("q2.$$$"));
            if (!second_commit.ok()) return;
            seen.resize(rw.source_size());
            rw.source().pread_exact(seen.data(), seen.size(), 0);
            rw.copy_rest();
            rw.write("3\r\n");
            second_commit = rw.commit();
        });
        Sleep(100);
        first.copy_rest();
        first.write("2\r\n");
        ASSERT_TRUE(first.commit().ok());
        second.join();
        EXPECT_TRUE(second_commit.ok()) << second_commit.message();
        EXPECT_EQ(seen, "1\r\n2\r\n");
        EXPECT_EQ(dir_.read("QUILDAR.TXT"), "1\r\n2\r\n3\r\n");
    }
}

using WindowsPrograms = InDir;

TEST_F(WindowsPrograms, ArgumentsReachTheProgramWholeThroughTheWideCommandLine) {
    // blanks, quotes, backslashes before a quote and at the end, nothing at all, CP437
    const std::vector<std::string> args = {"a b", "say \"hi\"",         "C:\\dir\\", "x\\\"y",
                                           "",    "Passw\x94rter \x8e", "%PATH%",    "exit:3"};
    std::vector<std::string> argv = {child().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(run_program(argv, {{"EXTRA", "\x84rger & co"}}), 3);
    std::string expected;
    for (const auto& a : args) expected += "[" + a + "]";
    expected += " EXTRA=\x84rger & co";
    std::string out = dir_.read("child.out");
    EXPECT_EQ(out.substr(0, out.find(" self=")), expected);
}

TEST_F(WindowsPrograms, ADirectStartSearchesHereThenPathWithTheDosExtensionRules) {
    fs::create_directories(dir_ / "bin");
    fs::copy_file(child(), dir_ / "bin" / "Helper.exe");
    fs::copy_file(child(), dir_ / "bin" / "tool.exe");
    fs::copy_file(child(), dir_ / "tool.exe");
    const std::wstring bin_and_system = (dir_ / "bin").wstring() + L";C:\\windows\\system32";
    EnvValue path(L"PATH", bin_and_system.c_str());
    EXPECT_EQ(run_program({"HELPER", "exit:7"}), 7);      // ".EXE" added
    EXPECT_EQ(run_program({"helper.com", "exit:8"}), 8);  // not found: tried without it
    EXPECT_EQ(run_program({"nosuch.exe"}), -1);
    EXPECT_EQ(base_part(find_program("HELPER.EXE")), "Helper.exe");
    // the current folder comes first
    EXPECT_EQ(full_path(find_program("tool")), full_path("tool.exe"));
    EXPECT_EQ(run_program({"TOOL.EXE", "exit:4"}), 4);
}

TEST_F(WindowsPrograms, ACommandLineGoesToComspecWithSlashC) {
    EXPECT_NE(find_program(command_interpreter()), "");
    EXPECT_EQ(run_command_line("exit 5"), 5);
    // the line is the interpreter's to read, redirection and all
    EXPECT_EQ(run_command_line("echo one two> said.txt"), 0);
    EXPECT_EQ(dir_.read("said.txt"), "one two\r\n");
    // the interpreter started directly takes its line the same way
    EXPECT_EQ(run_program({command_interpreter(), "/c", "exit 6"}), 6);

    // without COMSPEC, the system's own interpreter
    EnvValue no_comspec(L"COMSPEC", nullptr);
    const std::string system_cmd = command_interpreter();
    EXPECT_EQ(base_part(system_cmd), "cmd.exe");
    EXPECT_NE(dir_part(system_cmd), "");
    EXPECT_EQ(run_command_line("exit 9"), 9);
}

TEST(WindowsConsole, RedirectedOutputIsTheCp437BytesAsWritten) {
    support::TempDir dir;
    support::RunOptions o;
    o.cwd = dir.path();
    support::RunResult r = support::run(child(), {"Passw\x94rter", "exit:2"}, o);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out.substr(0, 21), "[Passw\x94rter][exit:2] ");
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

}  // namespace
