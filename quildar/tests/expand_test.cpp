// Placeholders, functions, their order and limits, and the marks of outside values.
#include "expand.h"

#include "crc.h"
#include "gtest/gtest.h"
#include "outside.h"

namespace quildar {
namespace {

// Checks how expand() turns placeholders and function calls into text, and how its Marked result
// records, character by character, which parts came from outside values or passwords. The first
// tests fill a Store, expand a line and compare text, length and marks. The last two build Marked
// values by hand with pieces() and give them to outside_adds_directory() and shell_line(), which
// use the marks to decide what a value may do in a file name or a command line.
Store sample_store() {
    Store s;
    s.point = 42;
    s.set_password(1, "geheim", false);
    s.set_n(1, "Hans Meier", false);
    s.set_n(2, "meier", false);
    s.set_n(10, "zehn", false);
    return s;
}

TEST(QuildarCrc, KnownValues) {
    // crc16() gives all 16 bits, while the table below expects $CRC$ to print them without the top
    // bit: 0x9DD6 is 40406, but $CRC$(abc) gives 7638, which is 0x1DD6.
    EXPECT_EQ(crc16("abc"), 0x9DD6);
    EXPECT_EQ(crc16("123456789"), 0x31C3);
    EXPECT_EQ(crc16(""), 0);
}

// The rows also fix the fallbacks: an unknown or out-of-range placeholder stays as text, one in
// range but unset becomes empty, and an argument without a number counts as 0. $POINT$ reads
// behind the dot, or from the start if there is none, so 1:2/3 gives 1.
TEST(QuildarExpand, PlaceholdersAndFunctions) {
    const Store store = sample_store();
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"no placeholder at all", "no placeholder at all"},
        {"$PNT$ $pnt$ $Pnt$", "42 42 42"},
        {"$N1$|$U1$|$n1$", "Hans Meier|Hans_Meier|Hans Meier"},
        {"$N10$ $N1$0", "zehn Hans Meier0"},  // "$N1$" is not found inside "$N10$"
        {"$N0$ $N50$ $PWD5$ $X$ $N3$.", "$N0$ $N50$ $PWD5$ $X$ ."},
        {"$Pwd1$/$PWD2$", "geheim/"},
        {"$POINT$(1:2/3.42) $POINT$(17) $POINT$(1:2/3) $POINT$(x)", "42 17 1 0"},
        {"$POINT$(1:2/3.-5 )", "-5"},
        {"$HEX$(42) $HEX$(70000) $HEX$(-1) $HEX$(x) $hex$( 7 )", "002A 11170 FFFFFFFF 0000 0007"},
        {"$CRC$(abc) $CRC$( abc ) $CRC$(123456789) $CRC$()", "7638 7638 12739 0"},
        {"$HEX$($POINT$(1:2/3.42))", "002A"},
        {"$POINT$($HEX$(42))", "0)"},  // the argument ends at the first ")"
        {"$HEX$($PNT$)", "002A"},
        {"$CRC$($N2$)", "29377"},
        {"$POINT$(1:2/3.42", "$POINT$(1:2/3.42"},  // no ")": left as it stands
        {"$HEX$(1 $HEX$(2)", "0001"},
        {"$$PNT$$", "$42$"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.text, store).text, c.expanded) << c.text;
}

TEST(QuildarExpand, OrderDecidesWhichPlaceholdersInsideValuesAreExpanded) {
    Store s;
    s.set_n(1, "<$N2$>", false);  // a later step: expanded in turn
    s.set_n(2, "[$N1$]", false);  // an earlier step: stays
    EXPECT_EQ(expand("$N1$", s).text, "<[$N1$]>");
    EXPECT_EQ(expand("$N2$", s).text, "[$N1$]");

    s.set_n(3, "a $N3$ $U3$", false);  // its own placeholders: inserted once, never endless
    // The $N3$ step inserts the value, then the later $U3$ step finds the $U3$ inside it and
    // inserts the value again with underscores for blanks. Neither step looks at its own result.
    EXPECT_EQ(expand("$N3$", s).text, "a $N3$ a_$N3$_$U3$");
    s.set_password(1, "$PWD1$", false);
    EXPECT_EQ(expand("$PWD1$$PWD1$", s).text, "$PWD1$$PWD1$");
}

TEST(QuildarExpand, ResultsAreKeptToTheirLimit) {
    Store s;
    s.set_n(1, std::string(300, 'x'), false);
    EXPECT_EQ(s.n(1).text.size(), Store::kNLimit);
    const std::string five = "$N1$$N1$$N1$$N1$$N1$$N1$";
    // Six values of full length exceed kTextLimit. The marks must be cut at the same place as the
    // text, since there is one for each character.
    Marked line = expand(five, s);
    EXPECT_EQ(line.text, std::string(kTextLimit, 'x'));
    EXPECT_EQ(line.marks.size(), kTextLimit);
    // the cut falls inside the second placeholder, which is then no longer one
    EXPECT_EQ(expand(five, s, kNameLimit).text, std::string(254, 'x') + "$");
    EXPECT_EQ(expand(std::string(2000, 'y'), s).text.size(), kTextLimit);
    // a call cut by the limit loses its ")" and stays as it is
    EXPECT_EQ(expand(std::string(1016, 'z') + "$HEX$(1)", s).text,
              std::string(1016, 'z') + "$HEX$(1");
}

TEST(QuildarExpand, MarksFollowTheValues) {
    Store s;
    s.set_password(1, "pw", false);
    s.set_n(1, "out", true);
    s.set_n(2, "$N3$", true);  // an outside value that names an operator's value
    s.set_n(3, "op", false);
    Marked m = expand("a$PWD1$b$N1$c$N2$ $HEX$($N1$) $HEX$(1)", s);
    // an outside value is never expanded again: its "$N3$" stays text
    EXPECT_EQ(m.text, "apwboutc$N3$ 0000 0001");
    EXPECT_EQ(m.shown(), "a**boutc$N3$ 0000 0001");
    // One mark for each of the 22 characters: 0 for the operator's text, 1 for an outside value, 2
    // for a password. The 0000 made from "out" keeps the outside mark of its argument. The length
    // is given because the first mark is a NUL, which would otherwise end the literal.
    const std::string expected_marks =
        std::string("\0\2\2\0\1\1\1\0\1\1\1\1\0\1\1\1\1\0\0\0\0\0", 22);
    EXPECT_EQ(m.marks, expected_marks);

    // nor does a function call or a ")" inside one count; the operator's own value does
    s.set_n(4, "$CRC$(abc)", true);
    s.set_n(5, "a)b", true);
    s.set_n(6, "$CRC$(abc)", false);
    EXPECT_EQ(expand("$N4$|$CRC$($N5$)|$N6$", s).text,
              "$CRC$(abc)|" + crc_function("a)b") + "|7638");
    s.set_n(7, "$PROBE$", true);
    s.rehearsal = true;
    EXPECT_EQ(expand("$PROBE$ $probe$ $N7$", s).text, "1 1 $PROBE$");
    s.rehearsal = false;
    EXPECT_EQ(expand("$PROBE$", s).text, "0");
}

Marked pieces(std::initializer_list<std::pair<const char*, bool>> parts) {
    Marked m;
    for (const auto& [text, outside] : parts) {
        m.text += text;
        m.marks += std::string(std::string_view(text).size(), outside ? kOutside : kPlain);
    }
    return m;
}

// A name is refused when an outside character is a separator or helps to form a ".." component. So
// "." from outside plus a plain "." is refused, while "a.b" plus "." is not.
TEST(QuildarOutside, ValuesMayNotAddADirectory) {
    struct Case {
        Marked name;
        bool refused;
    } cases[] = {
        {pieces({{"in\\", false}, {"x.req", true}}), false},
        {pieces({{"../in/", false}, {"x", true}}), false},  // the operator's own ".."
        {pieces({{"in/", false}, {"a/b", true}}), true},
        {pieces({{"in/", false}, {"a\\b", true}}), true},
        {pieces({{"..", true}, {"/x", false}}), true},
        {pieces({{"in/", false}, {"..", true}}), true},
        {pieces({{".", true}, {".", false}}), true},
        {pieces({{"a.b", true}, {".", false}}), false},
        {pieces({{"...", true}}), false},
        {pieces({{"x", false}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(outside_adds_directory(c.name), c.refused) << c.name.text;
}

// The quoting depends on where the value stands: bare text gets double quotes, text within double
// quotes gets none, and single quotes are closed and reopened around it. A backslash right before
// a value is dropped, as it would escape the added quote.
TEST(QuildarOutside, ShellLinesReferToValuesThroughTheEnvironment) {
    const char* evil = "x; touch pwned $(touch pwned2) `touch pwned3` ' \"";
    struct Case {
        Marked line;
        const char* shell;
    } cases[] = {
        {pieces({{"echo ", false}, {evil, true}, {" > names.txt", false}}),
         "echo \"${QUILDAR_DATA1}\" > names.txt"},
        {pieces({{"echo '", false}, {evil, true}, {"'", false}}), "echo ''\"${QUILDAR_DATA1}\"''"},
        {pieces({{"echo \"a", false}, {evil, true}, {"b\"", false}}),
         "echo \"a${QUILDAR_DATA1}b\""},
        {pieces({{"echo \\\"", false}, {evil, true}}), "echo \\\"\"${QUILDAR_DATA1}\""},
        {pieces({{"echo x\\", false}, {evil, true}}), "echo x\"${QUILDAR_DATA1}\""},
        {pieces({{"a ", false}, {"1", true}, {" '$N1$' ", false}, {"2", true}}),
         "a \"${QUILDAR_DATA1}\" '$N1$' \"${QUILDAR_DATA2}\""},
        {pieces({{"plain $HOME 'x'", false}}), "plain $HOME 'x'"},
    };
    for (const auto& c : cases) {
        ShellLine s = shell_line(c.line);
        EXPECT_EQ(s.line, c.shell) << c.line.text;
    }
    ShellLine two = shell_line(cases[5].line);
    ASSERT_EQ(two.env.size(), 2u);
    EXPECT_EQ(two.env[0], (std::pair<std::string, std::string>{"QUILDAR_DATA1", "1"}));
    EXPECT_EQ(two.env[1], (std::pair<std::string, std::string>{"QUILDAR_DATA2", "2"}));
    EXPECT_EQ(shell_line(cases[0].line).env[0].second, evil);
}

}  // namespace
}  // namespace quildar
