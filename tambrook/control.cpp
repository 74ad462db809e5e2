#include "control.h"

#include <algorithm>
#include <cerrno>

#include "platform/ascii.h"
#include "platform/cp437.h"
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

const KeyInfo* key_of(std::string_view line) {
    for (const KeyInfo& k : kKeys)
        if (platform::ascii_istarts_with(line, k.word)) return &k;
    return nullptr;
}

}  // namespace

void apply_control_line(std::string_view raw, Control* control) {
    std::string converted(raw);
    const platform::ControlText form = platform::control_text_to_cp437(&converted);
    std::string_view line = form == platform::ControlText::kConverted ? converted : raw;

    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return;  // empty, or blanks only
    line.remove_prefix(start);
    if (line.front() == ';') return;
    const KeyInfo* k = key_of(line);
    if (k == nullptr) return;
    if (form == platform::ControlText::kUnrepresentable) {
        control->unrepresentable.emplace_back(k->word);
        return;
    }
    // The value column is the one behind "KEY=" whatever stands at the "=" place, so
    // "NAME = x" gives "= x". A line that ends before that column gives "".
    std::size_t column = k->word.size() + 1;
    std::string_view value = column < line.size() ? line.substr(column) : std::string_view();
    switch (k->key) {
        case Key::Nodefile:
            control->nodefile = value;
            break;
        case Key::Name:
            control->name = value;
            break;
        case Key::Point:
            control->point = std::string(value);
            break;
        case Key::Password:
            control->password = value;
            break;
        case Key::DefaultPoint:
            control->default_point = parse_address(value);
            if (value.find_first_not_of(" \t") != std::string_view::npos)
                control->default_point_given = true;
            break;
    }
}

platform::Status read_control(platform::File& file, Control* control) {
    *control = Control{};
    const auto too_large = [&] {
        *control = Control{};
        return platform::Status::Error(EFBIG, "read " + file.name());
    };
    std::uint64_t size = 0;
    platform::Status s = file.size(&size);
    if (!s.ok()) return s;
    if (size > kMaxControlFile) return too_large();
    // The size is only a hint (a device or a pipe has none): the reading itself stops at
    // the limit, so a line that never ends cannot hold the run.
    platform::LineReader reader(file);
    std::string line;
    for (;;) {
        const std::uint64_t room = kMaxControlFile - std::min(reader.offset(), kMaxControlFile);
        if (!reader.gets(line, static_cast<std::size_t>(room) + 1, /*text_mode=*/false)) break;
        if (reader.offset() > kMaxControlFile) return too_large();
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
        }
        apply_control_line(line, control);
    }
    if (!reader.status().ok()) {
        *control = Control{};
        return reader.status();
    }
    return platform::Status::Ok();
}

}  // namespace tambrook
