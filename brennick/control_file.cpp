#include "control_file.h"

#include "platform/file.h"
#include "platform/lines.h"

namespace brennick {

namespace {

constexpr std::size_t kPieceLength = 254;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_key(std::string_view line, std::string_view key) {
    if (line.size() < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (lower(line[i]) != lower(key[i])) return false;
    return true;
}

std::string_view skip_blanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    return s.substr(i);
}

}  // namespace

void apply_control_line(std::string_view piece, Settings* settings) {
    std::string_view line = piece.substr(0, piece.find('\0'));
    line = skip_blanks(line);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') return;

    auto value_of = [&](std::string_view key) { return skip_blanks(line.substr(key.size())); };
    static constexpr std::string_view kConfig = "FileScan.CFG=";
    static constexpr std::string_view kNewAddress = "Pointnummer=";
    static constexpr std::string_view kDefault = "Default_Point=";
    static constexpr std::string_view kName = "Name=";
    static constexpr std::string_view kPassword = "Passwort=";
    if (starts_with_key(line, kConfig))
        settings->config_path = std::string(value_of(kConfig));
    else if (starts_with_key(line, kNewAddress))
        read_address(value_of(kNewAddress), &settings->new_address);
    else if (starts_with_key(line, kDefault))
        read_address(value_of(kDefault), &settings->default_address);
    else if (starts_with_key(line, kName))
        settings->name = std::string(value_of(kName));
    else if (starts_with_key(line, kPassword))
        settings->password = std::string(value_of(kPassword));
}

platform::Status read_control_file(std::string_view path, Settings* settings) {
    platform::File file;
    platform::Status s = platform::File::open(path, platform::kRead, &file);
    if (!s.ok()) return s;
    platform::LineReader reader(file);
    std::string piece;
    while (reader.gets(piece, kPieceLength, true)) apply_control_line(piece, settings);
    if (!reader.status().ok()) return reader.status();
    return file.close();
}

}  // namespace brennick
