/*
 * Turns raw link records into text: entry_fields decodes one record into label and value pairs,
 * and entry_lines sets one or two such lists side by side. Fields are read by offset without a
 * length check, so a record pointer must refer to kRecordSize readable bytes. Both lists come from
 * the same function, so row i of one always matches row i of the other.
 */
#include "entry_view.h"

#include <algorithm>
#include <cstring>

#include "link_record.h"
#include "platform/bytes.h"

namespace parlo {

namespace {

// With the indent of two, values start at column 22 and those of the second record at column 62,
// counted from 0, unless a longer text pushes them right.
constexpr std::size_t kLabelWidth = 20;
constexpr std::size_t kValueWidth = 40;

std::string text_field(const std::uint8_t* record, std::size_t at, std::size_t size) {
    std::string text = field_text(reinterpret_cast<const char*>(record + at), size);
    for (char& c : text) {
        // Where char is signed, bytes from 0x80 up would be negative without this cast, pass the
        // test below 0x20 and turn CP437 letters into "?".
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';  // never a control sequence on the console
    }
    return text;
}

std::string masked(const std::uint8_t* record, std::size_t at, std::size_t size) {
    // Only the length up to the first zero byte is used, so an unset password gives an empty text.
    return std::string(field_text(reinterpret_cast<const char*>(record + at), size).size(), '*');
}

GroupMap map_at(const std::uint8_t* record, std::size_t at) {
    GroupMap map;
    std::memcpy(map.data(), record + at, map.size());
    return map;
}

// Blanks up to `width`; a longer text keeps two blanks before the next column.
std::string padded_to(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size() + 2), ' ');
    return text;
}

}  // namespace

std::string groups_text(const GroupMap& map) {
    auto is_set = [&map](int g) { return (map[g / 8] >> (g % 8)) & 1; };
    std::string out;
    // Starts at 1 because bit 0 of the first byte stands for no group.
    for (int g = 1; g < 256; ++g) {
        if (!is_set(g)) continue;
        // With groups 1 to 10 and 12 set, `last` runs from 1 to 10 and gives "1-10"; the search
        // goes on at 11, and 12 then adds ",12".
        int last = g;
        while (last + 1 < 256 && is_set(last + 1)) ++last;
        if (!out.empty()) out += ',';
        out += std::to_string(g);
        if (last > g) out += "-" + std::to_string(last);
        g = last;
    }
    return out.empty() ? "-" : out;
}

std::vector<std::pair<std::string, std::string>> entry_fields(const std::uint8_t* r) {
    return {
        {"AKA", to_text(record_address(r))},
        {"Name", text_field(r, rec::kName, kNameSize)},
        {"Arealink-Password", masked(r, rec::kArealinkPassword, kPasswordSize)},
        {"PKT-Password", masked(r, rec::kPktPassword, kPktPasswordSize)},
        {"TIC-Password", masked(r, rec::kTicPassword, kPasswordSize)},
        {"Security", std::to_string(platform::get_le16(r + rec::kSecurity))},
        {"Mailgroups", groups_text(map_at(r, rec::kMailGroups))},
        {"Filegroups", groups_text(map_at(r, rec::kFileGroups))},
    };
}

std::vector<std::string> entry_lines(const std::uint8_t* entry, std::string_view entry_title,
                                     const std::uint8_t* other, std::string_view other_title) {
    const auto left = entry_fields(entry);
    // Without a second record this list stays empty; it is indexed only where `other` is set.
    const auto right = other ? entry_fields(other) : decltype(left){};
    std::vector<std::string> lines;
    std::string head = padded_to("  ", kLabelWidth + 2) + std::string(entry_title);
    if (other) head = padded_to(head, kLabelWidth + 2 + kValueWidth) + std::string(other_title);
    lines.push_back(head);
    for (std::size_t i = 0; i < left.size(); ++i) {
        std::string line = padded_to("  " + left[i].first, kLabelWidth + 2) + left[i].second;
        // An empty value would leave the line ending in padding, which the loop below cuts off.
        if (other) line = padded_to(line, kLabelWidth + 2 + kValueWidth) + right[i].second;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace parlo
