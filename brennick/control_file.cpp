/*
 * Turns the text of a control file into settings, plus notes on lines that were cut or refused.
 * The file is read whole into memory and closed, then split into numbered lines, and each line is
 * matched against a key table and its value stored. Parsing starts only after reading and closing
 * succeeded, so a failed read leaves settings and notes untouched.
 */
#include "control_file.h"

#include <algorithm>
#include <cerrno>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/file.h"

namespace brennick {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view skip_blanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    return s.substr(i);
}

enum class Key { None, Config, NewAddress, Default, Name, Password };

struct KeyName {
    Key key;
    std::string_view text;
};

constexpr KeyName kKeys[] = {
    {Key::Config, "FileScan.CFG="},   {Key::NewAddress, "Pointnummer="},
    {Key::Default, "Default_Point="}, {Key::Name, "Name="},
    {Key::Password, "Passwort="},
};

// No key in the table is the beginning of another, so the order of the entries does not matter.
// The result points into the static table and stays valid.
const KeyName* key_of(std::string_view line) {
    for (const KeyName& k : kKeys)
        if (platform::ascii_istarts_with(line, k.text)) return &k;
    return nullptr;
}

}  // namespace

void apply_control_line(std::string_view raw, std::size_t line_number, Settings* settings,
                        std::vector<ControlNote>* notes) {
    // A copy, because the conversion below works in place; line and value are views into it, so
    // text must not change once they are taken.
    std::string text(raw.substr(0, raw.find('\0')));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Converted before the length is checked, so the limit counts code page 437 bytes. The result
    // is looked at only once a key is found: comments and foreign lines give no note.
    const platform::ControlText form = platform::control_text_to_cp437(&text);

    std::string_view line = skip_blanks(text);
    if (line.empty() || line.front() == ';') return;
    const KeyName* key = key_of(line);
    if (key == nullptr) return;  // not a line of ours, whatever it holds

    auto note = [&](ControlNote::Kind kind) {
        notes->push_back(ControlNote{kind, line_number, std::string(key->text)});
    };
    if (form == platform::ControlText::kUnrepresentable) {
        note(ControlNote::Kind::Unrepresentable);
        return;
    }
    if (text.size() > kLineLimit) {
        // a path cut short would name another file; any other value is taken as far as
        // the old piece reached, and the rest of the line stays part of this line
        if (key->key == Key::Config) {
            note(ControlNote::Kind::TooLong);
            return;
        }
        note(ControlNote::Kind::Cut);
        // Leading blanks count towards the limit: with 3 blanks before "Name=", line is cut to 251
        // characters and the value to 246.
        const std::size_t blanks = text.size() - line.size();
        // Also keeps the subtraction below from wrapping and the key's length inside the shortened
        // line, where substr would otherwise throw.
        if (blanks + key->text.size() > kLineLimit) return;  // not even the key fits
        line = line.substr(0, kLineLimit - blanks);
    }

    const std::string_view value = skip_blanks(line.substr(key->text.size()));
    switch (key->key) {
        case Key::Config:
            settings->config_path = std::string(value);
            break;
        case Key::NewAddress:
            read_address(value, &settings->new_address);
            break;
        case Key::Default:
            read_address(value, &settings->default_address);
            // Set even when read_address takes no part from the value, as with "abc".
            if (!value.empty()) settings->default_named = true;
            break;
        case Key::Name:
            settings->name = std::string(value);
            break;
        case Key::Password:
            settings->password = std::string(value);
            break;
        case Key::None:
            break;
    }
}

void read_control_text(std::string_view text, Settings* settings, std::vector<ControlNote>* notes) {
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        const std::string_view line = text.substr(0, lf);
        apply_control_line(line, ++line_number, settings, notes);
        // A last line without LF is still applied, while a final LF adds no empty line: "a\nb\n"
        // gives two.
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
}

platform::Status read_control_file(std::string_view path, Settings* settings,
                                   std::vector<ControlNote>* notes) {
    platform::File file;
    platform::Status s = platform::File::open(path, platform::kRead, &file);
    if (!s.ok()) return s;
    // Read in pieces up to one byte more than allowed, which tells a file that is too
    // large; a control file of a few lines costs no more memory than its own size.
    std::string text;
    constexpr std::size_t kPiece = 16 * 1024;
    for (;;) {
        const std::size_t had = text.size();
        // Never zero: the loop ends once text exceeds the limit, and at exactly 1 MiB one last
        // byte is asked for.
        const std::size_t want = std::min(kPiece, kControlFileLimit + 1 - had);
        text.resize(had + want);
        std::size_t got = 0;
        s = file.read(text.data() + had, want, &got);
        if (!s.ok()) return s;
        text.resize(had + got);
        if (got < want || text.size() > kControlFileLimit) break;
    }
    if (text.size() > kControlFileLimit)
        return platform::Status::Error(
            EFBIG, "read " + std::string(path) + ": it is larger than 1 MiB, no control file");
    s = file.close();
    if (!s.ok()) return s;
    read_control_text(text, settings, notes);
    return platform::Status::Ok();
}

}  // namespace brennick
