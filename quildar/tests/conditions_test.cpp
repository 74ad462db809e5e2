// Conditions, the block stack, and how "Starte" reads its command line.
#include "conditions.h"

#include "expand.h"
#include "gtest/gtest.h"
#include "log.h"
#include "start.h"
#include "store.h"

namespace quildar {
namespace {

TEST(QuildarConditions, Table) {
    Store store;
    store.set_n(1, "meier", false);
    store.set_n(2, "", false);
    store.set_password(1, "1234", false);
    struct Case {
        const char* condition;
        std::uint32_t point;
        int expected;  // 1 true, 0 false, -1 syntax error
    } cases[] = {
        {"$N1$ = \"Meier\"", 0, 1},
        {"$N1$ != \"Meier\"", 0, 0},
        {"$N1$=\"meier\"", 0, 1},
        {"$N1$ <> \"Meier\"", 0, 1},  // texts: equality only, whatever stands beside it
        {"$N1$ = \"Mei\"", 0, 0},
        {"\"abc\" = \"abc\"", 0, 0},  // the left operand keeps its quotation marks
        {"$N2$ = \"\"", 0, 1},
        {"$PNT$ >= 100", 100, 1},
        {"$PNT$ >= 100", 250, 1},
        {"$PNT$ >= 100", 99, 0},
        {"$PNT$ => 100", 100, 1},
        {"$PNT$ <> 7", 7, 0},
        {"$PNT$ <> 7", 8, 1},
        {"$PNT$ < 7", 6, 1},
        {"$PNT$ <= 7", 8, 0},
        {"$PNT$ == 7", 7, 1},
        {"$PNT$ =! 7", 7, 1},  // a "!" not in front of "=" is dropped
        {"$PNT$ !!= 7", 7, 0},
        {"010 = 8", 0, 1},
        {"0x10 = 16", 0, 1},
        {"-5 < 0", 0, 1},
        {"abc = 0", 0, 1},  // not a number: 0
        {"5 > abc", 0, 1},
        {"a!b = 0", 0, 1},  // "!" without "=" is an ordinary character on the left
        {"$N1$", 0, -1},
        {"$N1$ =", 0, -1},  // nothing behind the operator
        {"$N1$ =   \t", 0, -1},
        {"", 0, -1},
        {"1 = 1 = 2", 0, 1},  // only the first operator counts: "1 = 2" reads as 1
        {"$PWD1$ = 1234", 0, 1},
    };
    for (const auto& c : cases) {
        store.point = c.point;
        MemoryLog log;
        auto parsed = parse_condition(expand(c.condition, store));
        int got = parsed ? (holds(*parsed, log) ? 1 : 0) : -1;
        EXPECT_EQ(got, c.expected) << c.condition << " with point " << c.point;
    }
}

TEST(QuildarConditions, ComparisonsAreLoggedWithPasswordsMasked) {
    Store store;
    store.set_password(1, "4711", false);
    store.set_n(1, "meier", false);
    MemoryLog log;
    holds(*parse_condition(expand("$PWD1$ = 0x1267", store)), log);
    holds(*parse_condition(expand("$N1$ = \"$PWD1$\"", store)), log);
    holds(*parse_condition(expand("$N1$ = \"Meier\"", store)), log);
    EXPECT_EQ(log.dump(),
              "- - Vergleiche Werte **** und 4711\n"
              "- - Vergleiche Zeichenketten 'meier' und '****'\n"
              "- - Vergleiche Zeichenketten 'meier' und 'Meier'\n");
}

TEST(QuildarBlocks, NineOpenAtMost) {
    Blocks b;
    EXPECT_TRUE(b.running());
    EXPECT_FALSE(b.close());
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(b.full());
        b.open(false);
    }
    EXPECT_TRUE(b.full());
    b.open(true);  // never called at the limit by the script; the stack still behaves
    EXPECT_FALSE(b.running());
    EXPECT_TRUE(b.close());
    EXPECT_TRUE(b.running());
}

TEST(QuildarStart, InterpreterOrDirectAndTheWords) {
    EXPECT_TRUE(runs_through_interpreter(Marked("copy a.cfg b.cfg")));
    EXPECT_FALSE(runs_through_interpreter(Marked("tool.exe -a b.txt")));
    EXPECT_FALSE(runs_through_interpreter(Marked("x -f cfg.Com")));
    EXPECT_FALSE(runs_through_interpreter(Marked("echo a.EXEcutable")));  // anywhere, any case
    EXPECT_EQ(interpreter_option("/bin/sh"), "-c");
    EXPECT_EQ(interpreter_option("C:\\OS2\\CMD.EXE"), "/c");
    EXPECT_EQ(interpreter_option("4dos.com"), "/c");
    EXPECT_EQ(interpreter_option("/usr/bin/4dos"), "-c");

    auto words = split_words(Marked("prog.exe  x " + std::string(300, 'w')));
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0].text, "prog.exe");
    EXPECT_EQ(words[1].text, "");
    EXPECT_EQ(words[2].text, "x");
    EXPECT_EQ(words[3].text.size(), 300u);  // words of any length pass whole
    EXPECT_EQ(split_words(Marked(" x.exe"))[0].text, "");
}

// Text that came from an outside value decides nothing: its ".Com" keeps a shell start a
// shell start, its blanks end no word, its "=" is no operator.
TEST(QuildarStart, OutsideValuesAreNoSyntax) {
    Store store;
    store.set_n(1, "Max.Com Mustermann", true);
    store.set_n(2, "Max.Com Mustermann", false);  // the operator's own value is script text
    EXPECT_TRUE(runs_through_interpreter(expand("parlo /N$N1$", store)));
    EXPECT_FALSE(runs_through_interpreter(expand("parlo /N$N2$", store)));
    EXPECT_FALSE(runs_through_interpreter(expand("tool.exe /N$N1$", store)));
    // ".C" from the value and "OM" from the script: no occurrence of the script's own
    store.set_n(5, "a.C", true);
    EXPECT_TRUE(runs_through_interpreter(expand("x $N5$OM", store)));

    auto words = split_words(expand("tool.exe /N$N1$ x", store));
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[1].text, "/NMax.Com Mustermann");
    EXPECT_EQ(words[2].text, "x");

    store.set_n(3, "ja = \"ja\"", true);
    auto c = parse_condition(expand("$N3$ = \"nein\"", store));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->left.text, "ja = \"ja\"");
    EXPECT_EQ(c->right.text, "\"nein\"");
    store.set_n(4, "x", true);
    EXPECT_FALSE(parse_condition(expand("$N3$", store)).has_value());  // no operator of its own
}

}  // namespace
}  // namespace quildar
