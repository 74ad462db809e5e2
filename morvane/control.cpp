#include "control.h"

#include <algorithm>

#include "platform/file.h"
#include "platform/lines.h"

namespace morvane {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The key is compared over its whole length, "=" included, without regard to case.
bool starts_with_key(std::string_view line, std::string_view key) {
    if (line.size() < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (upper(line[i]) != upper(key[i])) return false;
    return true;
}

std::string value_behind(std::string_view line, std::size_t key_length) {
    std::string_view v = line.substr(key_length);
    while (!v.empty() && is_blank(v.front())) v.remove_prefix(1);
    return std::string(v);  // trailing blanks stay part of the value
}

// One "%hu". False when no number fits here; *v is then untouched.
bool scan_number(std::string_view s, std::size_t* pos, std::uint16_t* v) {
    std::size_t i = *pos;
    while (i < s.size() && is_space(s[i])) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    std::size_t first = i;
    std::uint32_t n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        n = n * 10 + static_cast<std::uint32_t>(s[i] - '0');
        if (n > 0xffff) return false;
        ++i;
    }
    if (i == first) return false;
    *v = static_cast<std::uint16_t>(n);
    *pos = i;
    return true;
}

}  // namespace

void scan_address(std::string_view text, Address* address) {
    std::uint16_t* parts[] = {&address->zone, &address->net, &address->node, &address->point};
    const char separators[] = {':', '/', '.'};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != separators[i - 1]) return;
            ++pos;
        }
        if (!scan_number(text, &pos, parts[i])) return;
    }
}

void apply_line(std::string_view piece, Control* c) {
    // the line is a C string: a NUL byte ends it
    std::string_view line = piece.substr(0, std::min(piece.size(), piece.find('\0')));
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') return;

    struct Text {
        std::string_view key;
        std::string* value;
    };
    const Text texts[] = {
        {"FastEcho.CFG=", &c->config_path},  {"Name=", &c->name},
        {"PKT_Passwort=", &c->pkt_password}, {"Afix_Passwort=", &c->areafix_password},
        {"Flag_Dir=", &c->flag_dir},
    };
    for (const Text& t : texts) {
        if (starts_with_key(line, t.key)) {
            *t.value = value_behind(line, t.key.size());
            return;
        }
    }
    struct Addr {
        std::string_view key;
        Address* value;
    };
    const Addr addresses[] = {
        {"Pointnummer=", &c->new_address},
        {"Default_Point=", &c->default_address},
    };
    for (const Addr& a : addresses) {
        if (starts_with_key(line, a.key)) {
            scan_address(value_behind(line, a.key.size()), a.value);
            return;
        }
    }
}

platform::Status read_control(std::string_view path, Control* control) {
    platform::File f;
    platform::Status s = platform::File::open(path, platform::kRead, &f);
    if (!s.ok()) return s;
    platform::LineReader reader(f);
    std::string piece;
    while (reader.gets(piece, kPieceLength, true)) apply_line(piece, control);
    if (!reader.status().ok()) return reader.status();
    return f.close();
}

}  // namespace morvane
