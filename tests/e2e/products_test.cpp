// Every product file that nodegen writes is taken by the program that edits it: a run adds
// a new point copied from the default point 2:2448/1000.1, and nodegen reads the new entry
// back next to the default one, with its passwords masked.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "examples/generator/fixtures.h"
#include "tests/support/support.h"

namespace {

using support::program;
using support::run;
using support::RunOptions;
using support::RunResult;
using support::TempDir;

const std::string kDefault = "2:2448/1000.1";
const std::string kName = "Eva Beispiel";

struct NewPoint {
    std::string address;
    std::string password;
};

// Runs the companion that edits `product` in `dir`, adding `p` as a copy of the default point.
RunResult add_point(const std::string& product, const TempDir& dir, const NewPoint& p) {
    const std::string d = dir.path().string();
    if (product == "fastecho") {
        dir.write("morvane.ctl", "FastEcho.CFG=" + d + "/FASTECHO.CFG\nPointnummer=" + p.address +
                                     "\nDefault_Point=" + kDefault + "\nName=" + kName +
                                     "\nPKT_Passwort=" + p.password +
                                     "\nAfix_Passwort=" + p.password + "\nFlag_Dir=" + d + "\n");
        return run(program("morvane"), {d + "/morvane.ctl"});
    }
    if (product == "filescan158" || product == "filescan160") {
        dir.write("brennick.ctl", "FileScan.CFG=" + d + "/FILESCAN.CFG\nPointnummer=" + p.address +
                                      "\nDefault_Point=" + kDefault + "\nName=" + kName +
                                      "\nPasswort=" + p.password + "\n");
        return run(program("brennick"), {d + "/brennick.ctl"});
    }
    if (product == "fmail") {
        // ORVEL looks for its program control file beside the program: started through a
        // link of its own it finds none, and takes FMAIL.NOD from the current directory
        std::filesystem::create_directory(dir / "bin");
        const std::filesystem::path orvel = support::install_program("orvel", dir / "bin");
        dir.write("point.ctl", "POINTNAME=" + kName + "\nPOINTAKA=" + p.address +
                                   "\nPASSWORD=" + p.password + "\n");
        RunOptions o;
        o.cwd = dir.path();
        return run(orvel, {"-d" + kDefault, "point.ctl"}, o);
    }
    if (product == "frontdoor")
        return run(program("zelm"), {d + "/PASSWORD.FD", "ADD", p.address, p.password});
    if (product == "imail") {
        RunOptions o;
        o.env = {{"IMAIL", d}};
        o.unset_env = {"TASK"};
        return run(program("parlo"),
                   {"/A" + p.address, "/NEva_Beispiel", "/PA" + p.password, "/DN" + kDefault}, o);
    }
    if (product == "allfix") {
        dir.write("tambrook.ctl", "NODEFILE=" + d + "\nNAME=" + kName +
                                      "\nPOINTNUMMER=" + p.address + "\nPASSWORT=" + p.password +
                                      "\nDEFAULT_POINT=" + kDefault + "\n");
        return run(program("tambrook"), {d + "/tambrook.ctl"});
    }
    // registry: a run with an empty macro file takes the next free number from QUILDAR.TXT
    dir.write("quildar.mac", "");
    RunOptions o;
    o.cwd = dir.path();
    return run(program("quildar"), {"-m", "-pwd:" + p.password}, o);
}

struct Case {
    const char* product;
    std::vector<std::string> options;
    unsigned records;
    const char* password;  // within the product's limits, so that it is stored whole
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.product << " with " << c.records << " entries";
}

class ProductFile : public testing::TestWithParam<Case> {};

TEST_P(ProductFile, TakesANewPointCopiedFromTheDefaultPoint) {
    const Case& c = GetParam();
    TempDir dir;
    std::vector<std::string> args{c.product, dir.path().string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult made = run(program("nodegen"), args);
    ASSERT_EQ(made.exit_code, 0) << made.err;

    const NewPoint p{"2:2448/1000." + std::to_string(c.records + 1), c.password};
    const RunResult added = add_point(c.product, dir, p);
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;

    if (std::string(c.product) == "fastecho") {
        // still a file FastEcho can walk: the count raised within MaxNodes, blocks untouched
        const std::string cfg = dir.read("FASTECHO.CFG");
        EXPECT_EQ(fixtures::fastecho::check(cfg), "");
        EXPECT_EQ(support::get_u16(cfg, fixtures::fastecho::kNodeCountAt), c.records + 1);
    }
    if (std::string(c.product) == "fmail") {
        // the record size the file was written with stays; the new point stands in order
        const std::string nod = dir.read("FMAIL.NOD");
        const std::size_t size = support::get_u16(nod, 48);
        EXPECT_EQ(size, c.options.empty() || c.options[0] != "--record-size" ? 256u : 192u);
        ASSERT_EQ(nod.size(), 50 + (c.records + 1) * size);
        EXPECT_EQ(
            nod.substr(50 + c.records * size + 4, 8),
            fixtures::address_bytes({2, 2448, 1000, static_cast<std::uint16_t>(c.records + 1)}));
    }

    const RunResult shown =
        run(program("nodegen"), {"show", c.product, dir.path().string(), kDefault, p.address});
    ASSERT_EQ(shown.exit_code, 0) << shown.out << shown.err;
    EXPECT_NE(shown.out.find(p.address), std::string::npos) << shown.out;
    if (std::string(c.product) == "registry") {
        // the number went to the end of the registry, with the registry's own line end
        const std::string registry = dir.read("QUILDAR.TXT");
        EXPECT_TRUE(registry.ends_with("\r\n" + std::to_string(c.records + 1) + "\r\n"))
            << registry;
        return;
    }
    if (std::string(c.product) != "frontdoor") {  // FrontDoor keeps no names
        EXPECT_NE(shown.out.find("Anna Berger"), std::string::npos) << shown.out;
        EXPECT_NE(shown.out.find(kName), std::string::npos) << shown.out;
    }
    EXPECT_EQ(shown.out.find(p.password), std::string::npos) << "password in the clear";
    EXPECT_NE(shown.out.find(std::string(std::string(c.password).size(), '*')), std::string::npos)
        << shown.out;
}

INSTANTIATE_TEST_SUITE_P(
    , ProductFile,
    testing::Values(
        Case{"fastecho", {}, 4, "PKTPW9CH"},
        // MaxNodes 16384: group defaults of 2 KiB each, extension data beyond 4 KiB
        Case{"fastecho",
             {"--record-size", "1024", "--max-nodes=16384", "--records", "300"},
             300,
             "PKTPW9CH"},
        Case{"fastecho", {"--records", "7", "--max-nodes", "8", "--areas", "0"}, 7, "PKTPW9CH"},
        Case{"filescan158", {}, 4, "TICPW8CH"},
        Case{"filescan158", {"--groups", "40", "--records", "70"}, 70, "TICPW8CH"},
        Case{"filescan160", {}, 4, "TICPW8CH"}, Case{"filescan160", {"--groups=0"}, 4, "TICPW8CH"},
        Case{"fmail", {}, 4, "FMAILPW8"}, Case{"fmail", {"--records", "300"}, 300, "FMAILPW8"},
        Case{"fmail", {"--record-size", "192"}, 4, "FMAILPW8"},
        Case{"frontdoor", {}, 4, "SESSION8"}, Case{"imail", {"--records", "12"}, 12, "AREALINK"},
        Case{"allfix", {}, 4, "TICPASSWORD20CHARSXY"},
        Case{"allfix", {"--records", "300"}, 300, "TICPASSWORD20CHARSXY"},
        Case{"registry", {"--records", "9"}, 9, "ABCDEFGH"}),
    [](const testing::TestParamInfo<Case>& info) {
        return std::string(info.param.product) + "_" + std::to_string(info.index);
    });

TEST(NodegenShow, SaysWhichAddressIsNotInTheFile) {
    TempDir dir;
    ASSERT_EQ(run(program("nodegen"), {"fmail", dir.path().string()}).exit_code, 0);
    const RunResult shown = run(program("nodegen"), {"show", "fmail", dir.path().string(),
                                                     "2:2448/1000.2", "2:2448/1000.77"});
    EXPECT_EQ(shown.exit_code, 1);
    EXPECT_NE(shown.out.find("Bernd Claasen"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("not found"), std::string::npos) << shown.out;
}

TEST(NodegenCommandLine, RefusesWhatTheFileCannotHoldAndWritesNothing) {
    const std::vector<std::vector<std::string>> refused = {
        {"fmail", "--records", "0"},                         // no default point
        {"fmail", "--records", "65536"},                     // beyond the 16-bit record count
        {"filescan158", "--records", "32768"},               // 1.58 counts its links signed
        {"fastecho", "--record-size", "94"},                 // the name field would not fit
        {"fastecho", "--max-nodes", "12"},                   // bitmaps of whole bytes only
        {"fastecho", "--records", "9", "--max-nodes", "8"},  // more nodes than the table holds
        {"fastecho", "--areas", "9", "--max-areas", "8"},    // more areas than the bitmaps
        {"fastecho", "--extension", "512"},                  // the extension is FastEcho's blocks
        {"fmail", "--record-size", "191"},  // FMail's records hold at least 192 bytes
        {"fmail", "--groups", "3"},         // an option of another product
        {"fmail", "--records"},             // no value
        {"fmial"},                          // no such product
    };
    for (const auto& line : refused) {
        TempDir dir;
        std::vector<std::string> args{line[0], (dir.path() / "out").string()};
        args.insert(args.end(), line.begin() + 1, line.end());
        const RunResult r = run(program("nodegen"), args);
        EXPECT_EQ(r.exit_code, 2) << line[0] << " " << (line.size() > 1 ? line[1] : "");
        EXPECT_FALSE(dir.exists("out")) << line[0];
    }
}

}  // namespace
