#include "control.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/support/support.h"

namespace tambrook {
namespace {

// Every value set, so a line that changes nothing can be told from one that empties a value.
Control before() {
    Control c;
    c.nodefile = "old";
    c.name = "old";
    c.point = {9, 9, 9, 9};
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
    if (c.field == "point") want.point = parse_address(c.value);
    if (c.field == "password") want.password = c.value;
    if (c.field == "default") want.default_point = parse_address(c.value);
    EXPECT_EQ(got.nodefile, want.nodefile);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(to_text(got.point), to_text(want.point));
    EXPECT_EQ(got.password, want.password);
    EXPECT_EQ(to_text(got.default_point), to_text(want.default_point));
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
        LineCase{"POINTNUMMER=1:234/56.7@fidonet", "point", "1:234/56.7"},
        LineCase{"pointnummer=1 : 234 / 56 . 7", "point", "1:234/56.7"},
        LineCase{"DEFAULT_POINT=2:240/5.1", "default", "2:240/5.1"},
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
    EXPECT_EQ(to_text(c.point), "1:234/56.7");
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

}  // namespace
}  // namespace tambrook
