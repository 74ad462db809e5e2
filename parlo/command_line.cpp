#include "command_line.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"
#include "platform/path.h"

namespace parlo {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The run of digits starting at *pos, modulo 65536 (which keeps its value modulo 256 too).
std::uint32_t digit_run(std::string_view text, std::size_t* pos) {
    std::uint32_t value = 0;
    while (*pos < text.size() && is_digit(text[*pos])) {
        value = (value * 10 + static_cast<std::uint32_t>(text[*pos] - '0')) & 0xFFFF;
        ++*pos;
    }
    return value;
}

// The text before the first `sep` (or all of it), removed from *rest together with `sep`.
std::string_view cut_at(std::string_view* rest, char sep) {
    std::size_t at = rest->find(sep);
    std::string_view part = rest->substr(0, at);
    *rest = at == std::string_view::npos ? std::string_view() : rest->substr(at + 1);
    return part;
}

template <std::size_t N>
void store_padded(std::string_view text, std::array<char, N>* field) {
    field->fill('\0');
    std::copy_n(text.begin(), std::min(text.size(), N), field->begin());
}

void set_group(std::uint32_t group, GroupMap* map) {
    group %= 256;
    if (group == 0) return;  // group 0 does not exist
    (*map)[group / 8] = static_cast<std::uint8_t>((*map)[group / 8] | (1u << (group % 8)));
}

// "PARLO.LOG" in the directory the user named; a bare drive ("D:") takes the name as it is.
std::string log_path_in(std::string_view dir) {
    std::string path(dir);
    if (path.empty() || (path.back() != ':' && !platform::is_separator(path.back()))) {
        path += '/';
    }
    return path + "PARLO.LOG";
}

}  // namespace

std::uint16_t parse_number(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::size_t digits_at = pos;
    std::uint32_t value = digit_run(text, &pos);
    if (pos == digits_at || pos != text.size()) return 0;
    if (negative) value = (0x10000 - value) & 0xFFFF;
    return static_cast<std::uint16_t>(value);
}

Address parse_address(std::string_view text, bool* digits_only) {
    std::string_view rest = text;
    const std::string_view zone = cut_at(&rest, ':');
    const std::string_view net = cut_at(&rest, '/');
    const std::string_view node = cut_at(&rest, '.');
    const std::string_view point = rest;
    if (digits_only != nullptr) {
        *digits_only = true;
        for (std::string_view part : {zone, net, node, point}) {
            if (!std::all_of(part.begin(), part.end(), is_digit)) *digits_only = false;
        }
    }
    Address a;
    a.zone = parse_number(zone);
    a.net = parse_number(net);
    a.node = parse_number(node);
    a.point = parse_number(point);
    return a;
}

bool add_groups(std::string_view list, GroupMap* map) {
    std::string_view rest = list;
    while (!rest.empty()) {
        std::string_view element = cut_at(&rest, ',');
        if (element.empty() || !is_digit(element.front())) return false;
        if (element.find('-') == std::string_view::npos) {
            set_group(parse_number(element), map);
            continue;
        }
        // A range: the digits at the start, then the digits right behind the character
        // that ended them.
        std::size_t pos = 0;
        std::uint32_t first = digit_run(element, &pos) % 256;
        ++pos;
        std::uint32_t last = pos < element.size() ? digit_run(element, &pos) % 256 : 0;
        for (std::uint32_t group = first; group <= last; ++group) set_group(group, map);
    }
    return true;
}

Options parse_options(const std::vector<std::string>& args) {
    Options o;
    for (; o.first_switch < args.size(); ++o.first_switch) {
        const std::string& arg = args[o.first_switch];
        if (arg.empty() || arg[0] != '-') break;
        if (arg == "--remove") {
            o.mode = Mode::kRemove;
        } else if (arg == "--dry-run") {
            o.dry_run = true;
        } else if (arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else {
            o.unknown = arg;
            break;
        }
    }
    return o;
}

bool parse_command_line(const std::vector<std::string>& args, LinkValues* out, Mode mode) {
    LinkValues v;
    for (const std::string& typed : args) {
        // only the letters a to z change; CP437 letters stay as they are
        std::string arg = platform::ascii_upper(typed);
        if (arg.size() < 2 || arg[0] != '/') return false;
        char third = arg.size() > 2 ? arg[2] : '\0';
        switch (arg[1]) {
            case 'A':
                v.address = parse_address(std::string_view(arg).substr(2), &v.address_digits);
                v.address_seen = true;
                break;
            case 'N': {
                std::string name = typed.substr(2, kNameSize);
                std::replace(name.begin(), name.end(), '_', ' ');
                store_padded(name, &v.name);
                v.name_seen = true;
                break;
            }
            case 'P': {
                std::array<char, kPasswordSize> field{};
                store_padded(std::string_view(arg).substr(std::min<std::size_t>(3, arg.size())),
                             &field);
                if (third == 'A') {
                    v.arealink_password = field;
                    v.arealink_seen = true;
                } else if (third == 'P') {
                    std::copy_n(field.begin(), kPktPasswordSize, v.pkt_password.begin());
                    v.pkt_seen = true;
                } else if (third == 'T') {
                    v.tic_password = field;
                    v.tic_seen = true;
                } else {
                    return false;
                }
                break;
            }
            case 'L':
                v.log_path = log_path_in(std::string_view(arg).substr(2));
                v.log_path_given = true;
                break;
            case 'G':
                // Any other third character is accepted and changes nothing.
                if (third == 'M') {
                    if (!add_groups(std::string_view(arg).substr(3), &v.mail_groups)) return false;
                    v.mail_groups_given = true;
                } else if (third == 'F') {
                    if (!add_groups(std::string_view(arg).substr(3), &v.file_groups)) return false;
                    v.file_groups_given = true;
                }
                break;
            case 'S':
                v.security = parse_number(std::string_view(arg).substr(2));
                v.security_given = true;
                break;
            case 'D':
                if (third != 'N') return false;
                v.default_node =
                    parse_address(std::string_view(arg).substr(3), &v.default_node_digits);
                v.default_node_given = true;
                break;
            default:
                return false;
        }
    }
    if (!v.address_seen) return false;
    if (mode == Mode::kAdd && (!v.name_seen || !v.arealink_seen)) return false;
    if (!v.pkt_seen) {
        std::copy_n(v.arealink_password.begin(), kPktPasswordSize, v.pkt_password.begin());
    }
    if (!v.tic_seen) v.tic_password = v.arealink_password;
    *out = v;
    return true;
}

namespace {

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The field holds a control character before its zero padding (a zero byte inside the
// text counts as one: an argument cannot carry it, but nothing else may put it there).
template <std::size_t N>
bool holds_control(const std::array<char, N>& field) {
    auto end = field.end();
    while (end != field.begin() && *(end - 1) == '\0') --end;
    return std::any_of(field.begin(), end, is_control);
}

}  // namespace

ValueCheck check_values(const LinkValues& v, Mode mode) {
    // An address that does not read would become another one: "2:24x/5.7" reads as
    // 2:0/5.7, and one without a zone as 0:0/0.0. The default node is the template a new
    // link copies, and the address a removal must not take off: it is read as strictly.
    if (!v.address_digits || v.address.zone == 0) return {ValueProblem::kBadAddress, "/A"};
    if (v.default_node_given && !v.default_node_digits) return {ValueProblem::kBadAddress, "/DN"};
    if (mode == Mode::kRemove) return {};
    const std::string name = field_text(v.name.data(), v.name.size());
    if (name.find_first_not_of(' ') == std::string::npos) return {ValueProblem::kEmptyName, "/N"};
    if (holds_control(v.name)) return {ValueProblem::kControlCharacter, "/N"};
    if (holds_control(v.arealink_password)) return {ValueProblem::kControlCharacter, "/PA"};
    if (holds_control(v.tic_password)) return {ValueProblem::kControlCharacter, "/PT"};
    if (holds_control(v.pkt_password)) return {ValueProblem::kControlCharacter, "/PP"};
    return {};
}

std::string field_text(const char* field, std::size_t size) {
    const char* end = static_cast<const char*>(std::memchr(field, '\0', size));
    return std::string(field, end ? static_cast<std::size_t>(end - field) : size);
}

}  // namespace parlo
