#include "control.h"

#include <algorithm>
#include <cerrno>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/lines.h"

namespace morvane {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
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

// Seconds: digits only, trailing blanks allowed, at most a day.
std::optional<std::uint32_t> seconds(std::string_view v) {
    while (!v.empty() && is_blank(v.back())) v.remove_suffix(1);
    if (v.empty() || v.size() > 5) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (n > 86400) return std::nullopt;
    return n;
}

enum class Kind { kText, kAddress, kSeconds };

struct Key {
    std::string_view key;
    std::string_view shown;  // as the messages name it
    Kind kind;
    std::string Control::*text = nullptr;
    Address Control::*address = nullptr;
};

const Key kKeys[] = {
    {"FastEcho.CFG=", "FASTECHO.CFG=", Kind::kText, &Control::config_path},
    {"Name=", "NAME=", Kind::kText, &Control::name},
    {"PKT_Passwort=", "PKT_PASSWORT=", Kind::kText, &Control::pkt_password},
    {"Afix_Passwort=", "AFIX_PASSWORT=", Kind::kText, &Control::areafix_password},
    {"Flag_Dir=", "FLAG_DIR=", Kind::kText, &Control::flag_dir},
    {"Flag_Wartezeit=", "FLAG_WARTEZEIT=", Kind::kSeconds},
    {"Pointnummer=", "POINTNUMMER=", Kind::kAddress, nullptr, &Control::new_address},
    {"Default_Point=", "DEFAULT_POINT=", Kind::kAddress, nullptr, &Control::default_address},
};

// The line as the keys see it: up to a NUL (the old reader took lines as C strings), its
// leading blanks gone, then one trailing LF and after it one trailing CR.
std::string_view trimmed(std::string_view line) {
    line = line.substr(0, std::min(line.size(), line.find('\0')));
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The key a line sets; a comment or any other line sets none. Keys are compared over
// their whole length, "=" included, without regard to case.
const Key* key_of(std::string_view line) {
    if (line.empty() || line.front() == ';') return nullptr;
    for (const Key& k : kKeys)
        if (platform::ascii_istarts_with(line, k.key)) return &k;
    return nullptr;
}

void note(Control* c, const Key& k, ControlProblem::Kind kind) {
    if (!c->problem) c->problem = ControlProblem{std::string(k.shown), kind};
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

void apply_line(std::string_view raw, Control* c) {
    const std::string_view line = trimmed(raw);
    const Key* k = key_of(line);
    if (k == nullptr) return;
    const std::string value = value_behind(line, k->key.size());
    switch (k->kind) {
        case Kind::kText:
            c->*(k->text) = value;
            break;
        case Kind::kAddress:
            scan_address(value, &(c->*(k->address)));
            // a removal checks a default entry the file names; an empty value names none
            if (k->address == &Control::default_address && !value.empty()) c->default_named = true;
            break;
        case Kind::kSeconds:
            if (auto s = seconds(value))
                c->flag_wait = *s;
            else
                note(c, *k, ControlProblem::kNotANumber);
            break;
    }
}

platform::Status read_control(std::string_view path, Control* control) {
    // a device or a fifo would never end; a control file is an ordinary file
    platform::FileInfo info;
    platform::Status s = platform::stat_file(path, &info);
    if (!s.ok()) return s;
    if (!info.is_regular)
        return platform::Status::Error(EINVAL, std::string(path) + " is not an ordinary file");
    if (info.size > kMaxControlSize)
        return platform::Status::Error(EFBIG, std::string(path) + " is larger than 1 MiB");
    platform::File f;
    s = platform::File::open(path, platform::kRead, &f);
    if (!s.ok()) return s;
    platform::LineReader reader(f);
    std::string line;
    while (reader.line(line, false)) {
        if (reader.offset() > kMaxControlSize)
            return platform::Status::Error(EFBIG, std::string(path) + " is larger than 1 MiB");
        // read as a DOS text-mode read does: the CR LF that ends a line is one LF
        if (line.ends_with("\r\n")) line.replace(line.size() - 2, 2, "\n");
        if (platform::control_text_to_cp437(&line) == platform::ControlText::kUnrepresentable) {
            if (const Key* k = key_of(trimmed(line)))
                note(control, *k, ControlProblem::kUnrepresentable);
            continue;
        }
        apply_line(line, control);
    }
    if (!reader.status().ok()) return reader.status();
    return f.close();
}

}  // namespace morvane
