// Reads arbitrary control files: lines of any length and any bytes. No value is ever taken
// from inside another line's value.
//
// Input: one byte of flags, then the text.
// - bit 0 clear: the text is the whole control file. Every text value taken must stand at
//   the start of a line of its own key, behind the key and its blanks.
// - bit 0 set: the text is a value an applicant chose (its line ends removed, as QUILDAR
//   keeps them out), written as the Name= line between lines of the other keys: the other
//   keys keep their values whatever the name holds, and the name is the start of it.
// - bit 1: read as in a UTF-8 locale (lines typed in UTF-8 are converted).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control_file.h"
#include "platform/ascii.h"
#include "platform/cp437.h"

namespace {

using namespace brennick;

void check(bool ok) {
    if (!ok) std::abort();
}

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Whether some line of `text` starts with `key` and holds `value` right behind it.
bool stands_in_a_line(std::string_view text, std::string_view key, const std::string& value) {
    while (true) {
        const std::size_t lf = text.find('\n');
        std::string line(text.substr(0, lf));
        line = line.substr(0, line.find('\0'));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        platform::control_text_to_cp437(&line);
        const std::string_view l = skip_blanks(line);
        if (platform::ascii_istarts_with(l, key) &&
            skip_blanks(l.substr(key.size())).substr(0, value.size()) == value)
            return true;
        if (lf == std::string_view::npos) return false;
        text.remove_prefix(lf + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    platform::set_utf8_locale_for_testing((flags & 2) != 0);

    Settings s;
    std::vector<ControlNote> notes;
    if ((flags & 1) == 0) {
        read_control_text(text, &s, &notes);
        const std::pair<std::string_view, const std::string*> texts[] = {
            {"FileScan.CFG=", &s.config_path}, {"Name=", &s.name}, {"Passwort=", &s.password}};
        for (const auto& [key, value] : texts)
            if (!value->empty()) check(stands_in_a_line(text, key, *value));
        for (const ControlNote& n : notes) check(n.line >= 1 && n.line <= text.size() + 1);
        return 0;
    }

    std::string value;
    for (char c : text)
        if (c != '\n') value += c;
    read_control_text("FileScan.CFG=fs\\FILESCAN.CFG\r\nDefault_Point=2:240/1\r\nName=" + value +
                          "\r\nPasswort=secret\r\n",
                      &s, &notes);
    check(s.config_path == "fs\\FILESCAN.CFG");
    check(s.default_address == (Address{2, 240, 1, 0}));
    check(s.new_address == Address{});
    check(s.password == "secret");
    for (const ControlNote& n : notes) check(n.line == 3 && n.key == "Name=");
    if ((flags & 2) == 0) {
        check(s.name.size() <= kLineLimit);
        check(skip_blanks(value).substr(0, s.name.size()) == s.name);
    }
    return 0;
}
