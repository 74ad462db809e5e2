#include "settings.h"

#include "platform/ascii.h"
#include "tq_targets.h"

namespace orvel {
namespace {

// The name that the node file has in the FMail directory.
constexpr std::size_t kNodeFileNameLength = 9;  // "FMAIL.NOD"

void complain(const char* what, const TagEntry& tag, const ControlPos& at, const std::string& key,
              const std::string& value) {
    if (at.included)
        print_error("%s %s entry in %s line %lu\n", what, tag.name.c_str(), at.file->full().c_str(),
                    at.line);
    else
        print_error("%s %s entry in %s line %lu: %s%s%s\n", what, tag.name.c_str(),
                    at.file->full().c_str(), at.line, key.c_str(), "=", value.c_str());
}

// A value that the line's length cut short is refused: an address, a password or a
// directory cut anywhere would be another one.
bool refused_as_cut(const TagEntry& tag, const ControlPos& at, const std::string& key) {
    if (!at.cut) return false;
    print_error("invalid %s entry in %s line %lu: %s (a line of more than %zu characters)\n",
                tag.name.c_str(), at.file->full().c_str(), at.line, at.included ? "" : key.c_str(),
                kControlLineMax);
    return true;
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
        if (platform::ascii_iequals(key, "FMailDir")) {
            if (refused_as_cut(tag, at, key)) return;
            tqFileName dir(value, true);
            // the node file's full name must still fit in a path the system takes
            if (value.size() >= kFMailDirMax || dir.full().empty() ||
                dir.full().size() + kNodeFileNameLength >= path_limit()) {
                complain("invalid", tag, at, key, value);
                return;
            }
            s.fmail_dir = dir.full();
        } else if (platform::ascii_iequals(key, "DefaultPoint")) {
            if (s.default_from_command_line || refused_as_cut(tag, at, key)) return;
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
        if (platform::ascii_iequals(key, "POINTNAME")) {
            // the node file keeps 35 characters of a name anyway: a long one is cut
            if (at.cut)
                print_error("WARNING! POINTNAME cut to its first characters in %s line %lu\n",
                            at.file->full().c_str(), at.line);
            s.point_name = value;
        } else if (platform::ascii_iequals(key, "POINTNUMBER")) {
            if (refused_as_cut(tag, at, key)) return;
            s.new_point = s.default_point;
            s.new_point.point = decimal(value);
        } else if (platform::ascii_iequals(key, "POINTAKA")) {
            if (refused_as_cut(tag, at, key)) return;
            s.new_point.parse(value);
            if (!s.new_point.valid()) complain("invalid", tag, at, key, value);
        } else if (platform::ascii_iequals(key, "PASSWORD")) {
            if (refused_as_cut(tag, at, key)) return;
            s.password = platform::ascii_upper(value);
        }
        // other keys of the point control file are no concern of ours
    };
    return {TagEntry{"[point.ctl]", handler}};
}

}  // namespace orvel
