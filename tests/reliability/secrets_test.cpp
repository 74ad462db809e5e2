// Every program run with known passwords: no console line and no log line holds one in the
// clear, except QUILDAR's result line (in its owner-only log, and on the console in debug
// mode), which is how the operator learns them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/reliability/nodes.h"
#include "tests/support/support.h"

namespace {

namespace fs = std::filesystem;
using rel::Invocation;
using rel::Subject;
using support::RunResult;
using support::TempDir;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A piece of `password` found in `text`, in any letter case: every five characters of it
// that hold a letter (a cut or upper-cased password shows just as well). Empty when none.
std::string leaked(std::string_view text, std::string_view password) {
    const std::string t = lower(text);
    const std::string p = lower(password);
    for (std::size_t i = 0; i + 5 <= p.size(); ++i) {
        const std::string piece = p.substr(i, 5);
        if (std::none_of(piece.begin(), piece.end(), [](char c) { return std::isalpha(c); }))
            continue;
        if (t.find(piece) != std::string::npos) return piece;
    }
    return {};
}

// Every log file in the node's folder, with its name.
std::vector<std::pair<std::string, std::string>> logs_in(const TempDir& dir) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (!e.is_regular_file() || lower(e.path().extension().string()) != ".log") continue;
        out.emplace_back(e.path().filename().string(), support::read_file(e.path()));
    }
    return out;
}

void expect_no_leak(const TempDir& dir, const RunResult& r, const std::string& password) {
    EXPECT_EQ(leaked(r.out, password), "") << "standard output:\n" << r.out;
    EXPECT_EQ(leaked(r.err, password), "") << "standard error:\n" << r.err;
    for (const auto& [name, text] : logs_in(dir)) EXPECT_EQ(leaked(text, password), "") << name;
}

struct Case {
    Subject subject;
    std::vector<std::string> options;  // put in front of the run's own arguments
};

// Each companion: a run that adds the point, the same run again (refused as a duplicate, or
// adding a second entry), and a password longer than the program takes. The passwords of
// the entries already in the file (the template's among them) stay hidden as well.
TEST(Secrets, CompanionsShowPasswordsMaskedOnly) {
    const Case cases[] = {
        {rel::orvel_node(), {}}, {rel::orvel_node(), {"-++"}},  // debug detail lines
        {rel::zelm_node(), {}},  {rel::brennick_node(), {}},   {rel::morvane_node(), {}},
        {rel::parlo_node(), {}}, {rel::tambrook_node(), {}},
    };
    for (const Case& c : cases) {
        const Subject& s = c.subject;
        for (const std::string password : {"Kx7Qz2", "Jq4Wv9Lm3Tz8Rp"}) {
            SCOPED_TRACE(s.label + " " + password);
            TempDir dir;
            s.setup(dir);
            Invocation inv = s.invocation(dir, 17, password);
            inv.args.insert(inv.args.begin(), c.options.begin(), c.options.end());
            for (int round = 0; round < 2; ++round) {
                const RunResult r = support::run(inv.exe, inv.args, inv.options);
                if (round == 0 && password.size() < 8) {
                    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
                    // the password did reach the product file
                    EXPECT_NE(leaked(dir.read(s.products[0]), password), "");
                }
                expect_no_leak(dir, r, password);
                for (const std::string& old : rel::template_passwords())
                    expect_no_leak(dir, r, old);
            }
        }
    }
}

// QUILDAR's own passwords (given, found by the macro file, random) and a companion started
// by its script.
TEST(Secrets, QuildarShowsPasswordsInTheResultLineOnly) {
    const std::string zelm = support::program("zelm").string();
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug mode" : "normal mode");
        TempDir dir;
        dir.write("QUILDAR.TXT", "1\r\n");
        dir.write("req/eve.req", "Name=Eve Example\r\nPassword=Mq3Hd7Ts\r\n");
        dir.write("quildar.mac", "Datei req/*.req\r\n$N1$=Name\r\n$PWD2$=Password\r\n");
        dir.write("conf/mailer.cfg", "; +++ QUILDAR-MARKE +++\r\n");
        dir.write("quildar.cfg",
                  "Datei conf/mailer.cfg\r\n"
                  "Schreibe Password 2:240/5.$PNT$ $PWD1$ $PWD2$ $PWD3$ $PWD4$\r\n"
                  "Wenn $PWD3$ = \"$PWD4$\"\r\n"
                  "Ende Wenn\r\n"
                  "Starte " +
                      zelm +
                      " PASSWORD.FD ADD! 2:240/5.$PNT$ $PWD1$\r\n"
                      "Starte echo $PWD4$ > pwd4.txt\r\n");
        std::vector<std::string> args = {"-m", "-c", "-l:q.log"};
        if (debug) {
            args.push_back("-scrn");
        } else {
            args.push_back("-pwd:Kx7Qz2Wv");
        }
        support::RunOptions o;
        o.cwd = dir.path();
        const RunResult r = support::run(support::program("quildar"), args, o);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

        // the result line names the four passwords
        const std::string log = dir.read("q.log");
        static const std::regex result(
            R"(Ergebnis: Point-Nr\.: 2, PWD: ([^,]*), ([^,]*), ([^,]*), ([^,\r]*)\r)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(log, m, result)) << log;
        const std::vector<std::string> passwords = {m[1], m[2], m[3], m[4]};
        EXPECT_EQ(passwords[1], "Mq3Hd7Ts");
        if (!debug) {
            EXPECT_EQ(passwords[0], "Kx7Qz2Wv");
        }

        // the files and the started programs got them
        if (!debug) {
            EXPECT_EQ(dir.read("conf/mailer.cfg"),
                      "Password 2:240/5.2 " + passwords[0] + " " + passwords[1] + " " +
                          passwords[2] + " " + passwords[3] + "\r\n; +++ QUILDAR-MARKE +++\r\n");
        }
        if (debug) {
            // a rehearsal: QUILDAR_DRYRUN makes ZELM change nothing
            EXPECT_FALSE(dir.exists("PASSWORD.FD"));
        } else {
            EXPECT_EQ(dir.read("PASSWORD.FD").substr(8, passwords[0].size()), passwords[0]);
        }
#ifdef _WIN32
        // cmd.exe's echo keeps the blank in front of the ">" and ends the line with CR LF
        EXPECT_EQ(dir.read("pwd4.txt"), passwords[3] + " \r\n");
#else
        EXPECT_EQ(dir.read("pwd4.txt"), passwords[3] + "\n");
#endif
        // the log holds them: it is the owner's alone
        EXPECT_TRUE(support::owners_alone(dir / "q.log"));

        for (const std::string& password : passwords) {
            for (const std::string& line : support::lines_of(log)) {
                if (line.find("Ergebnis:") != std::string::npos) continue;
                EXPECT_EQ(leaked(line, password), "") << "log: " << line;
            }
            for (const std::string& line : support::lines_of(r.out + "\n" + r.err)) {
                if (debug && line.find("Ergebnis:") != std::string::npos) continue;
                EXPECT_EQ(leaked(line, password), "") << "console: " << line;
            }
        }
        if (debug) {  // where the operator learns them
            EXPECT_NE(r.out.find(m[0].str().substr(0, m[0].length() - 1)), std::string::npos);
        }
    }
}

}  // namespace
