/*
 * Turns the state of an unfinished point into "key=value" text and back, and keeps it in one file
 * per number. Saving builds the whole text from a Kept and puts it in place through a rewrite with
 * a temporary name; loading reads the file and takes it only if the text parses and carries the
 * number asked for. Writer and parser must agree on the keys, since an unknown key makes the
 * parser refuse the file. Saving, loading and removal find the file by the point number alone.
 */
#include "kept.h"

#include <cerrno>
#include <cstdio>

#include "platform/ascii.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/rewrite.h"

namespace quildar {
namespace {

// A value with a line end in it would otherwise break the one-line format, and a bare "%" would be
// read back as the start of an escape. "a%" followed by a line feed becomes "a%25%0A". Bytes from
// 0x80 up pass unchanged.
std::string escaped(std::string_view value) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : value) {
        // Where char is signed, a byte such as 0x84 would be negative: it would count as below
        // 0x20 and give a negative index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == '%' || c == 0x7f) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The reverse of escaped(): "a%25" gives "a%". False when a "%" lacks its two hex digits; `out`
// then holds what was decoded up to there.
bool unescaped(std::string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        // A "%" within the last two characters of the text has no full pair behind it; the missing
        // digit becomes -1 instead of being read past the end.
        const int hi = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Takes digits only, no sign and no blanks, and leaves `out` alone on failure. The limit of 19
// digits keeps the sum from wrapping, because 9999999999999999999 is still below 2^64.
bool read_number(std::string_view text, std::uint64_t* out) {
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    *out = n;
    return true;
}

}  // namespace

std::string kept_name(std::uint32_t point) {
    return "quildar-" + std::to_string(point) + ".offen";
}

std::string script_sum(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        // Without the cast a byte above 0x7F could be sign-extended and change the upper bits of
        // the hash as well.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    // Sixteen digits and the closing NUL. Leading zeros are kept, so all sums have the same
    // length.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string kept_text(const Kept& kept) {
    // The parser skips this line because of its leading ";".
    std::string t = "; QUILDAR: die Werte des noch nicht fertigen Points " +
                    std::to_string(kept.point) + "\r\n";
    t += "Point=" + std::to_string(kept.point) + "\r\n";
    t += "Skript=" + escaped(kept.script) + "\r\n";
    // The size goes out only together with the checksum; without one it reads back as 0.
    if (!kept.script_sum.empty()) {
        t += "Pruefsumme=" + kept.script_sum + "\r\n";
        t += "Groesse=" + std::to_string(kept.script_size) + "\r\n";
    }
    if (!kept.removal_script.empty()) t += "Rueckweg=" + escaped(kept.removal_script) + "\r\n";
    // Passwords are written even when empty, unlike the N values below. Password 4 with the
    // outside text "ab%" gives "PWD4!=ab%25".
    for (int i = 1; i <= Store::kPasswords; ++i)
        t += "PWD" + std::to_string(i) + (kept.values.password(i).outside ? "!=" : "=") +
             escaped(kept.values.password(i).text) + "\r\n";
    for (int i = 1; i <= Store::kTopN; ++i) {
        const Value& v = kept.values.n(i);
        // An empty N value still needs its line when it bears the outside mark, or the mark would
        // be lost.
        if (v.text.empty() && !v.outside) continue;
        t += "N" + std::to_string(i) + (v.outside ? "!=" : "=") + escaped(v.text) + "\r\n";
    }
    for (const int line : kept.done) t += "Erledigt=" + std::to_string(line) + "\r\n";
    return t;
}

// Resets `out` first, so nothing of an earlier state remains, but after a false return it may be
// partly filled. Lines may come in any order; of a repeated key the last one counts, while
// "Erledigt" lines add up in the set.
bool parse_kept(std::string_view text, Kept* out) {
    *out = Kept();
    bool have_point = false, have_script = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // Without a line feed `end` is npos and substr takes the rest, so a last line without a
        // line end is read too.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == ';') continue;
        // Only the first "=" splits the line, so a value may contain more of them.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view key = line.substr(0, eq);
        // "N7!=x" is split into "N7!" and "x"; the mark must come off before the key is compared.
        const bool outside = !key.empty() && key.back() == '!';
        if (outside) key.remove_suffix(1);
        std::string value;
        if (!unescaped(line.substr(eq + 1), &value)) return false;
        std::uint64_t n = 0;
        if (key == "Point") {
            if (!read_number(value, &n) || n < 1 || n > 65535) return false;
            out->point = static_cast<std::uint32_t>(n);
            have_point = true;
        } else if (key == "Skript") {
            out->script = value;
            have_script = true;
        } else if (key == "Pruefsumme") {
            out->script_sum = value;
        } else if (key == "Groesse") {
            if (!read_number(value, &out->script_size)) return false;
        } else if (key == "Rueckweg") {
            out->removal_script = value;
        } else if (key == "Erledigt") {
            // The upper limit keeps the cast to int in range.
            if (!read_number(value, &n) || n < 1 || n > 1000000000) return false;
            out->done.insert(static_cast<int>(n));
        } else if (key.size() == 4 && key.substr(0, 3) == "PWD" && key[3] >= '1' &&
                   key[3] <= '0' + Store::kPasswords) {
            out->values.set_password(key[3] - '0', value, outside);
        } else if (key.size() >= 2 && key[0] == 'N' && read_number(key.substr(1), &n) && n >= 1 &&
                   n <= static_cast<std::uint64_t>(Store::kTopN)) {
            out->values.set_n(static_cast<int>(n), value, outside);
        } else {
            return false;
        }
    }
    // The store has a point number of its own, which is not written separately, so it is filled in
    // from the "Point" line.
    out->values.point = out->point;
    return have_point && have_script;
}

platform::Status save_kept(const Kept& kept) {
    platform::Rewrite rw;
    platform::RewriteOptions o;
    // a temporary name of its own number: runs for other numbers (and the registry's and
    // the script's changes) may be writing theirs in this folder at the same time
    o.temp_name = kept_name(kept.point) + "$";
    o.may_create = true;
    o.new_mode = 0600;  // the passwords
    platform::Status s = rw.open(kept_name(kept.point), o);
    if (!s.ok()) return s;
    rw.write(kept_text(kept));
    return rw.commit();
}

// A failed read returns its own status, so a caller can tell a file that is not there from one
// that does not parse. A file whose "Point" line names another number, say after being renamed, is
// refused with EINVAL.
platform::Status load_kept(std::uint32_t point, Kept* out) {
    std::string text;
    const std::string name = kept_name(point);
    if (platform::Status s = platform::read_file(name, &text); !s.ok()) return s;
    if (!parse_kept(text, out) || out->point != point)
        return platform::Status::Error(EINVAL, name + " cannot be read");
    return platform::Status::Ok();
}

platform::Status drop_kept(std::uint32_t point) {
    const std::string name = kept_name(point);
    platform::Status s = platform::remove_file(name, true);
    // Syncing the directory makes the removal itself last through a crash. The status returned is
    // that of the removal.
    if (s.ok()) platform::sync_dir_of(name);
    return s;
}

}  // namespace quildar
