// Feeds control files of any bytes and any line length to the reader. Two halves of the
// input: a whole control file read as it is (no crash, no hang), and a value put between
// fixed key lines, which must come back as that key's value while every other key keeps
// the value its own line gives: nothing inside a value ever becomes a key.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "control.h"
#include "platform/cp437.h"
#include "platform/file.h"

namespace {

struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        dir = std::filesystem::temp_directory_path() /
              ("morvane-control-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "control fuzz: %s\n", what);
        std::abort();
    }
}

void write_all(const std::string& name, const std::string& bytes) {
    platform::File f;
    check(platform::File::open(name, platform::kWrite | platform::kCreate | platform::kTruncate, &f)
                  .ok() &&
              f.write(bytes).ok() && f.close().ok(),
          "cannot write the input");
}

// The name as the reader must give it back: up to a NUL, leading blanks gone, one CR
// before the line end gone.
std::string name_expected(std::string v) {
    v = v.substr(0, std::min(v.size(), v.find('\0')));
    std::size_t lead = 0;
    while (lead < v.size() && (v[lead] == ' ' || v[lead] == '\t')) ++lead;
    v.erase(0, lead);
    if (!v.empty() && v.back() == '\r') v.pop_back();
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    const std::string name = (scratch.dir / "morvane.cfg").string();
    const std::string input(reinterpret_cast<const char*>(data), size);
    platform::set_utf8_locale_for_testing(size % 2 == 0);

    // the whole input as a control file
    write_all(name, input);
    morvane::Control any;
    check(morvane::read_control(name, &any).ok(), "an ordinary file was not read");

    // the input as one value (a line end inside it would end the line, as it does in a
    // file: the value is what stands before it)
    const std::string value = input.substr(0, input.find('\n'));
    write_all(name, "Pointnummer=2:240/5.17\r\nDefault_Point=2:240/5\r\nName=" + value +
                        "\r\nFlag_Dir=flags\r\nPKT_Passwort=pkt\r\n");
    morvane::Control c;
    check(morvane::read_control(name, &c).ok(), "an ordinary file was not read");
    check(c.new_address == morvane::Address{2, 240, 5, 17}, "a value changed the new address");
    check(c.default_address == morvane::Address{2, 240, 5, 0}, "a value changed the default");
    check(c.flag_dir == "flags" && c.pkt_password == "pkt" && c.config_path.empty() &&
              c.areafix_password.empty() && c.flag_wait == morvane::kDefaultFlagWait,
          "a value set another key");
    // the line as the reader sees it: CR LF read as LF, then converted whole
    std::string line = "Name=" + value + "\n";
    if (platform::control_text_to_cp437(&line) == platform::ControlText::kUnrepresentable) {
        check(c.name.empty() && c.problem && c.problem->key == "NAME=", "an unusable name taken");
    } else {
        check(c.name == name_expected(line.substr(5, line.size() - 6)),
              "the value did not come back whole");
        check(!c.problem, "a usable line refused");
    }
    platform::set_utf8_locale_for_testing(false);
    return 0;
}
