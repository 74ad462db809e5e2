#include "control.h"

#include "platform/lines.h"

namespace tambrook {

namespace {

enum class Key { Nodefile, Name, Point, Password, DefaultPoint };

struct KeyInfo {
    std::string_view word;
    Key key;
};

// No word is the start of another, so the first match is the only one.
constexpr KeyInfo kKeys[] = {
    {"NODEFILE", Key::Nodefile},          {"NAME", Key::Name},
    {"POINTNUMMER", Key::Point},          {"PASSWORT", Key::Password},
    {"DEFAULT_POINT", Key::DefaultPoint},
};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool starts_with_key(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (upper(line[i]) != word[i]) return false;
    return true;
}

}  // namespace

void apply_control_line(std::string_view line, Control* control) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return;  // empty, or blanks only
    line.remove_prefix(start);
    if (line.front() == ';') return;

    for (const KeyInfo& k : kKeys) {
        if (!starts_with_key(line, k.word)) continue;
        // The value column is the one behind "KEY=" whatever stands at the "=" place, so
        // "NAME = x" gives "= x". A line that ends before that column gives "".
        std::size_t column = k.word.size() + 1;
        std::string_view value = column < line.size() ? line.substr(column) : std::string_view();
        switch (k.key) {
            case Key::Nodefile:
                control->nodefile = value;
                break;
            case Key::Name:
                control->name = value;
                break;
            case Key::Point:
                control->point = parse_address(value);
                break;
            case Key::Password:
                control->password = value;
                break;
            case Key::DefaultPoint:
                control->default_point = parse_address(value);
                break;
        }
        return;
    }
}

platform::Status read_control(platform::File& file, Control* control) {
    *control = Control{};
    platform::LineReader reader(file);
    std::string line;
    while (reader.line(line, /*strip=*/true)) apply_control_line(line, control);
    if (!reader.status().ok()) {
        *control = Control{};
        return reader.status();
    }
    return platform::Status::Ok();
}

}  // namespace tambrook
