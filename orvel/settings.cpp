#include "settings.h"

#include "tq_targets.h"

namespace orvel {
namespace {

// The name that the node file has in the FMail directory.
constexpr std::size_t kNodeFileNameLength = 9;  // "FMAIL.NOD"

bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

void complain(const char* what, const TagEntry& tag, const ControlPos& at, const std::string& key,
              const std::string& value) {
    print_error("%s %s entry in %s line %lu: %s%s%s\n", what, tag.name.c_str(),
                at.file->full().c_str(), at.line, key.c_str(), "=", value.c_str());
}

// The leading decimal digits, kept in 16 bits; text that is no number gives 0.
std::uint16_t decimal(std::string_view text) {
    std::uint16_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        v = static_cast<std::uint16_t>(v * 10 + (c - '0'));
    }
    return v;
}

}  // namespace

TagHandler general_handler(Settings& s) {
    return [&s](const TagEntry& tag, const ControlPos& at, const std::string& key,
                const std::string& value, bool) {
        if (same_nocase(key, "FMailDir")) {
            tqFileName dir(value, true);
            // the node file's full name must still fit in a path the system takes
            if (value.size() >= kFMailDirMax || dir.full().empty() ||
                dir.full().size() + kNodeFileNameLength >= path_limit()) {
                complain("invalid", tag, at, key, value);
                return;
            }
            s.fmail_dir = dir.full();
        } else if (same_nocase(key, "DefaultPoint")) {
            if (s.default_from_command_line) return;
            s.default_point.parse(value);
            if (!s.default_point.valid()) complain("invalid", tag, at, key, value);
        } else {
            complain("unknown", tag, at, key, value);
        }
    };
}

std::vector<TagEntry> point_tags(Settings& s) {
    TagHandler handler = [&s](const TagEntry& tag, const ControlPos& at, const std::string& key,
                              const std::string& value, bool) {
        if (same_nocase(key, "POINTNAME")) {
            s.point_name = value;
        } else if (same_nocase(key, "POINTNUMBER")) {
            s.new_point = s.default_point;
            s.new_point.point = decimal(value);
        } else if (same_nocase(key, "POINTAKA")) {
            s.new_point.parse(value);
            if (!s.new_point.valid()) complain("invalid", tag, at, key, value);
        } else if (same_nocase(key, "PASSWORD")) {
            s.password = value;
            for (char& c : s.password)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        }
        // other keys of the point control file are no concern of ours
    };
    return {TagEntry{"[point.ctl]", handler}};
}

}  // namespace orvel
