// "nodegen show" on files that are not the sample node's: any node's addresses, names in
// code page 437 shown in the console's character set, the product's file found case-blind
// or named directly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/generator/fixtures.h"
#include "tests/support/support.h"

namespace {

using namespace fixtures;
using support::program;
using support::run;

// "Jürgen Müller" in code page 437 (ü is 0x81)
const std::string kName = "J\x81rgen M\x81ller";

support::RunOptions locale(const char* name) {
    support::RunOptions o;
    o.env = {{"LANG", name}, {"LC_ALL", name}};
    return o;
}

TEST(NodegenShow, ShowsNamesInTheConsolesCharacterSet) {
    support::TempDir dir;
    fmail::NodeFile f;
    f.records = {{{1, 234, 56, 0}, "The Node", "NODEPW", {}, 1},
                 {{1, 234, 56, 7}, kName, "POINTPW", {}, 2}};
    dir.write("FMAIL.NOD", fmail::build(f));
    const std::vector<std::string> args{"show", "fmail", dir.path().string(), "1:234/56.7",
                                        "1:234/56"};

    const auto utf8 = run(program("nodegen"), args, locale("C.UTF-8"));
    ASSERT_EQ(utf8.exit_code, 0) << utf8.err;
#ifdef _WIN32
    // Windows knows no locale of the console's bytes: a console gets the wide characters,
    // and output that is redirected (as here) the CP437 bytes, whatever LANG says
    EXPECT_NE(utf8.out.find(kName), std::string::npos) << utf8.out;
    return;
#endif
    EXPECT_NE(utf8.out.find("J\xC3\xBCrgen M\xC3\xBCller"), std::string::npos) << utf8.out;
    EXPECT_NE(utf8.out.find("The Node"), std::string::npos) << utf8.out;
    // the columns stand where the characters are, not where the bytes are
    const auto lines = support::lines_of(utf8.out);
    ASSERT_GE(lines.size(), 4u);
    // (the name's two characters ü take two bytes each)
    EXPECT_EQ(lines[3].find("The Node"), lines[0].find("1:234/56.0") + 2) << utf8.out;

    // elsewhere the bytes pass as they are
    const auto plain = run(program("nodegen"), args, locale("C"));
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_NE(plain.out.find(kName), std::string::npos) << plain.out;
}

TEST(NodegenShow, FindsTheFileInAnyCaseOrByItsName) {
    support::TempDir dir;
    fastecho::Config c;
    c.akas = {{1, 234, 56, 0}};
    c.areas = {{"LOCAL", 0, 1}};
    c.nodes = {{{1, 234, 56, 3}, {}, "Third", "PKT", "FIX", {0}, 1},
               {{3, 1, 1, 0}, {}, "Other Node", "PKT", "FIX", {}, 2}};
    dir.write("fe/fastecho.cfg", fastecho::build(c));
    const std::vector<std::vector<std::string>> lines = {
        {"show", "fastecho", (dir / "fe").string(), "3:1/1", "1:234/56.3"},
        {"show", "fastecho", (dir / "fe/fastecho.cfg").string(), "3:1/1", "1:234/56.3"},
        {"show", "fastecho", (dir / "FE").string(), "3:1/1.0@fidonet", "1:234/56.3"},
    };
    for (const auto& args : lines) {
        const auto shown = run(program("nodegen"), args);
        EXPECT_EQ(shown.exit_code, 0) << args[2] << "\n" << shown.err;
        EXPECT_NE(shown.out.find("Other Node"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find("LOCAL"), std::string::npos) << shown.out;  // its area's tag
    }
}

}  // namespace
