#include "control.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/file.h"
#include "tests/support/support.h"

namespace tambrook {
namespace {

// Every value set, so a line that changes nothing can be told from one that empties a value.
Control before() {
    Control c;
    c.nodefile = "old";
    c.name = "old";
    c.point = "9:9/9.9";
    c.password = "old";
    c.default_point = {9, 9, 9, 9};
    return c;
}

// One line applied to before(): which value it sets ("" for none) and to what (addresses
// as text).
struct LineCase {
    std::string line;
    std::string field;
    std::string value;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << "\"" << c.line << "\"";
}

class TambrookControlLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(TambrookControlLine, Apply) {
    const LineCase& c = GetParam();
    Control got = before();
    apply_control_line(c.line, &got);
    Control want = before();
    if (c.field == "nodefile") want.nodefile = c.value;
    if (c.field == "name") want.name = c.value;
    if (c.field == "point") want.point = c.value;
    if (c.field == "password") want.password = c.value;
    if (c.field == "default") want.default_point = parse_address(c.value);
    EXPECT_EQ(got.nodefile, want.nodefile);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.point, want.point);
    EXPECT_EQ(got.password, want.password);
    EXPECT_EQ(to_text(got.default_point), to_text(want.default_point));
    // a removal refuses the default point only where a line gives one
    EXPECT_EQ(got.default_point_given,
              c.field == "default" && c.value.find_first_not_of(" \t") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TambrookControlLine,
    ::testing::Values(
        LineCase{"NODEFILE=D:\\ALLFIX", "nodefile", "D:\\ALLFIX"},
        LineCase{"NODEFILE=D:\\ALLFIX\\", "nodefile", "D:\\ALLFIX\\"},
        LineCase{"   NAME=First Point", "name", "First Point"},
        LineCase{"\t NAME=Tab", "name", "Tab"}, LineCase{"name=First", "name", "First"},
        LineCase{"nAmE=MiXed Case", "name", "MiXed Case"},
        // the value starts at its column, whatever stands there
        LineCase{"NAME = First", "name", "= First"}, LineCase{"NAMEX=First", "name", "=First"},
        LineCase{"NAME=First  ", "name", "First  "}, LineCase{"NAME=", "name", ""},
        LineCase{"NAME", "name", ""}, LineCase{"PASSWORT=GeHeim ", "password", "GeHeim "},
        LineCase{"PASSWORT =GeHeim", "password", "=GeHeim"},
        // the address is kept as written; the run reads it
        LineCase{"POINTNUMMER=1:234/56.7@fidonet", "point", "1:234/56.7@fidonet"},
        LineCase{"pointnummer=1 : 234 / 56 . 7", "point", "1 : 234 / 56 . 7"},
        LineCase{"POINTNUMMER=", "point", ""},
        LineCase{"DEFAULT_POINT=2:240/5.1", "default", "2:240/5.1"},
        LineCase{"DEFAULT_POINT= \t", "default", " \t"}, LineCase{"DEFAULT_POINT=", "default", ""},
        // "=" is read as the start of the address: the zone is unreadable
        LineCase{"DEFAULT_POINT =2:240/5.1", "default", "0:240/5.1"},
        LineCase{"; NAME=Comment", "", ""}, LineCase{"   ;NAME=Comment", "", ""},
        LineCase{"    \t  ", "", ""}, LineCase{"", "", ""}, LineCase{"PASSWORD=English", "", ""},
        LineCase{"X NAME=Inside", "", ""}));

TEST(TambrookControlFile, ReadsCrLfLinesLaterKeysWinAndBytesStay) {
    support::TempDir dir;
    dir.write("T.CFG",
              "NAME=Erster\r\n"
              "NODEFILE=/srv/allfix\r\n"
              "; a comment\r\n"
              "\r\n"
              "NAME=M\x81ller \r\n"  // CP437 u-umlaut, trailing blank kept
              "POINTNUMMER=1:234/56.7\n"
              "PASSWORT=pw");  // no line end at all
    platform::File file;
    ASSERT_TRUE(platform::File::open((dir / "T.CFG").string(), platform::kRead, &file).ok());
    Control c;
    ASSERT_TRUE(read_control(file, &c).ok());
    EXPECT_EQ(c.nodefile, "/srv/allfix");
    EXPECT_EQ(c.name, "M\x81ller ");
    EXPECT_EQ(c.point, "1:234/56.7");
    EXPECT_EQ(c.password, "pw");
    EXPECT_EQ(to_text(c.default_point), "0:0/0.0");
}

TEST(TambrookControlFile, ReadErrorLeavesEveryValueEmpty) {
    support::TempDir dir;
    // A folder opens for reading, but reading it fails.
    std::filesystem::create_directory(dir / "T.CFG");
    platform::File file;
    ASSERT_TRUE(platform::File::open((dir / "T.CFG").string(), platform::kRead, &file).ok());
    Control c = before();
    EXPECT_FALSE(read_control(file, &c).ok());
    EXPECT_EQ(c, Control{});
}

Control read_text(const std::string& text) {
    support::TempDir dir;
    dir.write("T.CFG", text);
    platform::File file;
    EXPECT_TRUE(platform::File::open((dir / "T.CFG").string(), platform::kRead, &file).ok());
    Control c;
    EXPECT_TRUE(read_control(file, &c).ok());
    return c;
}

// A line of any length is one line: nothing inside a value, however long, and whatever
// bytes it holds, becomes a key of its own.
TEST(TambrookControlFile, LongLinesAndOddBytesStayInTheirValue) {
    for (std::size_t length : {100u, 254u, 255u, 65535u, 65536u, 200000u}) {
        SCOPED_TRACE(length);
        const std::string filler(length, 'x');
        const std::string inside =
            std::string("\r") + "POINTNUMMER=6:6/6.6" + '\0' + "\rDEFAULT_POINT=7:7/7.7\x1a";
        Control c = read_text("NAME=" + filler + inside + "\r\n" + "PASSWORT=" + filler +
                              "\nPOINTNUMMER=1:2/3.4\r\n");
        EXPECT_EQ(c.name, filler + inside);
        EXPECT_EQ(c.password, filler);
        EXPECT_EQ(c.point, "1:2/3.4");
        EXPECT_EQ(to_text(c.default_point), "0:0/0.0");
    }
}

// A control file is small: one that does not end within 1 MiB is refused, also when it
// is a device that never ends.
TEST(TambrookControlFile, SizeLimit) {
    support::TempDir dir;
    const std::string at_limit =
        "POINTNUMMER=1:2/3.4\n" + std::string(kMaxControlFile - 21, ';') + "\n";
    ASSERT_EQ(at_limit.size(), kMaxControlFile);
    for (const auto& [content, ok] :
         {std::pair{at_limit, true}, std::pair{at_limit + "N", false},
          std::pair{"NAME=" + std::string(kMaxControlFile, 'x'), false}}) {
        dir.write("T.CFG", content);
        platform::File file;
        ASSERT_TRUE(platform::File::open((dir / "T.CFG").string(), platform::kRead, &file).ok());
        Control c;
        EXPECT_EQ(read_control(file, &c).ok(), ok) << content.size();
        EXPECT_EQ(c.point.has_value(), ok);
    }
    platform::File zero;
    ASSERT_TRUE(platform::File::open("/dev/zero", platform::kRead, &zero).ok());
    Control c;
    EXPECT_FALSE(read_control(zero, &c).ok());
}

// Typed in UTF-8 (in a UTF-8 locale) a line becomes CP437; a character CP437 has no place
// for makes its key's line unusable, and the key is named.
TEST(TambrookControlFile, Utf8LinesInAUtf8Locale) {
    platform::set_utf8_locale_for_testing(true);
    Control c = read_text(
        "NAME=J\xc3\xb6rg M\xc3\xbcller\r\n"  // Jörg Müller
        "PASSWORT=Gr\xc3\xbc\xc3\x9f"
        "e\r\n"                                        // Grüße
        "; a comment with a snowman \xe2\x98\x83\r\n"  // ignored
        "NODEFILE=/srv/M\x81ller\r\n");                // CP437 bytes stay
    EXPECT_EQ(c.name, "J\x94rg M\x81ller");
    EXPECT_EQ(c.password,
              "Gr\x81\xe1"
              "e");
    EXPECT_EQ(c.nodefile, "/srv/M\x81ller");
    EXPECT_TRUE(c.unrepresentable.empty());

    c = read_text("NAME=Snow \xe2\x98\x83 man\r\nPOINTNUMMER=1:2/3.4\r\n");
    EXPECT_EQ(c.unrepresentable, std::vector<std::string>{"NAME"});
    EXPECT_EQ(c.name, "");
    EXPECT_EQ(c.point, "1:2/3.4");
    platform::set_utf8_locale_for_testing(false);

    // outside a UTF-8 locale the bytes are taken as they are
    c = read_text("NAME=J\xc3\xb6rg\r\n");
    EXPECT_EQ(c.name, "J\xc3\xb6rg");
}

}  // namespace
}  // namespace tambrook
