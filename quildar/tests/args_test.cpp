// The command line, the log format and the number readers.
#include "args.h"

#include <ctime>

#include "gtest/gtest.h"
#include "log.h"
#include "numbers.h"
#include "platform/cp437.h"
#include "settings.h"
#include "store.h"

namespace quildar {
namespace {

using platform::T;

TEST(QuildarLogFormat, PrefixHasTagDayMonthAndTime) {
    std::tm t{};
    t.tm_mday = 5;
    // tm_mon counts from 0, so 4 prints as May and 11 as Dec; the one-digit values of this first
    // case check the padding to two digits.
    t.tm_mon = 4;
    t.tm_hour = 7;
    t.tm_min = 3;
    t.tm_sec = 9;
    EXPECT_EQ(log_prefix('+', t), "+ 05 May 07:03:09 QDR  ");
    t.tm_mday = 31;
    t.tm_mon = 11;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    EXPECT_EQ(log_prefix('!', t), "! 31 Dec 23:59:58 QDR  ");
}

// read_long reads decimal only, while read_int takes the base from the prefix: "010" is 10 for the
// one and 8 for the other, and "0x1F" gives 0, stopping at the x, or 31. Text behind the number is
// ignored, a text without digits gives nothing, and a number out of range becomes the nearest
// limit.
TEST(QuildarNumbers, ReadLikeTheCFormats) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> as_long, as_int;
    } cases[] = {
        {"42", 42, 42},
        {"  -17x", -17, -17},
        {"+8", 8, 8},
        {"010", 10, 8},
        {"0x1F", 0, 31},
        {"0X", 0, 0},
        {"09", 9, 0},  // "%i" reads the octal "0" and stops at the 9
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"99999999999", INT32_MAX, INT32_MAX},
        {"-99999999999", INT32_MIN, INT32_MIN},
        {"-2147483648", INT32_MIN, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_long(c.text), c.as_long) << c.text;
        EXPECT_EQ(read_int(c.text), c.as_int) << c.text;
    }
    // read_unsigned gives nothing for a number that is negative or too large, where the signed
    // readers stop at their limits.
    EXPECT_EQ(read_unsigned(" 17 Meier"), 17u);
    EXPECT_EQ(read_unsigned("+5"), 5u);
    EXPECT_EQ(read_unsigned("4294967295"), 4294967295u);
    EXPECT_EQ(read_unsigned("4294967296"), std::nullopt);  // never wraps to 0
    EXPECT_EQ(read_unsigned("-5"), std::nullopt);
    EXPECT_EQ(read_unsigned("abc"), std::nullopt);
}

struct Handled {
    Settings settings;
    Store store;
    MemoryLog log;
};

// Each call starts from fresh settings, store and log, so a case sees only the effects of its own
// arguments.
Handled handle(std::vector<std::string> args) {
    Handled h;
    handle_arguments(args, h.settings, h.store, h.log);
    return h;
}

// The whole log is compared, so an argument that must log nothing is checked too. The number
// behind "-n" follows the C prefixes: "010" is 8 and "0x31" is 3 * 16 + 1 = 49, the last slot.
// "-N1:x" gets the range message although 1 is in range, while "-CFG:" is taken like "-cfg:". A
// point number that is too large becomes 0, not a limit.
TEST(QuildarArguments, EachPrefixIsTakenAndLogged) {
    struct Case {
        const char* arg;
        const char* log;  // the entries, "<tag> <text>" a line (UTF-8)
    } cases[] = {
        {"-cfg:other.cfg", "+ Alternative Config vorgegeben: 'other.cfg'\n"},
        {"-CFG:Other.cfg", "+ Alternative Config vorgegeben: 'Other.cfg'\n"},
        {"-Macro:m.mac", "+ Alternative Macro-Datei vorgegeben: 'm.mac'\n"},
        {"-cfg", ""},
        {"-macro", ""},
        {"-pwd:geheim", "+ Passwörter vorgegeben: '******'\n"},
        {"-pnt:1:2/3.17", "+ Point-Nr. vorgegeben: '17'\n"},
        {"-pnt:abc", "+ Point-Nr. vorgegeben: '0'\n"},
        {"-pnt:99999999999", "+ Point-Nr. vorgegeben: '0'\n"},
        {"-n3", "? Unbekannter Parameter '-n3' ignoriert.\n"},
        {"-n3:", "+ Speichere '' als $N3$\n"},
        {"-n1:C:\\POINTS\\x y", "+ Speichere 'C:\\POINTS\\x y' als $N1$\n"},
        {"-n010:acht", "+ Speichere 'acht' als $N8$\n"},
        {"-n0x31:x", "+ Speichere 'x' als $N49$\n"},
        {"-n50:x",
         "! Ungültiger '-n'-Parameter: '-n50:x'\n! Die Werte für -n reichen von -n1 bis -n49\n"},
        {"-n0:x",
         "! Ungültiger '-n'-Parameter: '-n0:x'\n! Die Werte für -n reichen von -n1 bis -n49\n"},
        {"-N1:x",
         "! Ungültiger '-n'-Parameter: '-N1:x'\n! Die Werte für -n reichen von -n1 bis -n49\n"},
        {"-l:other.log", ""},
        {"-std:abc", "+ Präfix der Standardpasswörter vorgegeben: 'ABC'\n"},
        {"-x", "? Unbekannter Parameter '-x' ignoriert.\n"},
        {"", "? Unbekannter Parameter '' ignoriert.\n"},
    };
    for (const auto& c : cases) {
        Handled h = handle({c.arg});
        EXPECT_EQ(h.log.dump(), T(c.log)) << c.arg;
    }
}

// Bare "-cfg" and "-macro" switch a mode on and "-cfg:" sets a name, so both forms can stand in
// one command line. The second "-pnt" replaces 5 with the 9 behind its dot, and the ten letters of
// the password are cut to eight in all four slots.
TEST(QuildarArguments, SettingsAndStoreFollowTheArguments) {
    Handled h = handle({"-cfg", "-macro", "-scrn", "-cfg:a.cfg", "-cfg:b.cfg", "-n1:C:\\x:y",
                        "-n3:", "-pwd:abcdefghij", "-pnt:5", "-pnt:x.9", "-std:Qz"});
    EXPECT_TRUE(h.settings.autoconfig);
    EXPECT_TRUE(h.settings.macros);
    EXPECT_TRUE(h.settings.debug);
    EXPECT_EQ(h.settings.script_name, "b.cfg");  // the later one wins
    EXPECT_EQ(h.store.n(1).text, "C:\\x:y");
    EXPECT_FALSE(h.store.n(1).outside);
    EXPECT_EQ(h.store.n(3).text, "");
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(h.store.password(i).text, "abcdefgh");
    EXPECT_EQ(h.store.point, 9u);
    EXPECT_EQ(h.settings.std_prefix, "QZ");

    Handled none = handle({"-pnt:5", "-pwd:x", "-n1:a", "-l:x"});
    EXPECT_FALSE(none.settings.autoconfig || none.settings.macros || none.settings.debug);
    EXPECT_EQ(none.settings.log_name, "quildar.log");  // taken apart from the others
}

TEST(QuildarArguments, DebugModeEchoesTheMessageBeforeIt) {
    Handled h;
    h.log.add('+', "Quildar v2.42, Programmstart");
    // "-x" stands right before "-scrn" so that its message is the one expected ahead of the screen
    // notice.
    handle_arguments({"-pnt:7", "-x", "-scrn"}, h.settings, h.store, h.log);
    EXPECT_EQ(h.log.entries.back().text, "Ausgabe erfolgt am Bildschirm.");
    EXPECT_EQ(h.log.entries[h.log.entries.size() - 2].text,
              T("Unbekannter Parameter '-x' ignoriert."));
}

// The first log name wins here, unlike "-cfg:", where the later one does. Without such an argument
// the given default comes back, and a name of 300 characters is cut to kLogNameLimit.
TEST(QuildarArguments, OnlyTheFirstLogNameCounts) {
    EXPECT_EQ(log_name_from({"-m", "-L:first.log", "-l:second.log"}, "quildar.log"), "first.log");
    EXPECT_EQ(log_name_from({"-m"}, "quildar.log"), "quildar.log");
    EXPECT_EQ(log_name_from({"-l:" + std::string(300, 'x')}, "q").size(), kLogNameLimit);
}

}  // namespace
}  // namespace quildar
