/*
 * Expands placeholders and calls in a text while tracking where each byte came from. expand makes
 * one pass over the text per placeholder, then one per function, so that functions see their
 * arguments filled in. Changes to the text go through put, which edits text and marks together and
 * keeps them equally long.
 */
#include "expand.h"

#include <cstdio>

#include "crc.h"
#include "numbers.h"
#include "text.h"

namespace quildar {

bool Marked::any(unsigned char mark) const {
    for (unsigned char m : marks)
        if (m & mark) return true;
    return false;
}

std::string Marked::shown() const {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (static_cast<unsigned char>(marks[i]) & kSecret) out[i] = '*';
    return out;
}

std::string point_function(std::string_view arg) {
    arg = trim_trailing_space(arg);
    // Reads what follows the first dot: "2:2448/1000.5" gives "5". Without a readable number the
    // result is "0".
    if (std::size_t dot = arg.find('.'); dot != std::string_view::npos) arg = arg.substr(dot + 1);
    return std::to_string(read_long(arg).value_or(0));
}

std::string hex_function(std::string_view arg) {
    arg = trim_trailing_space(skip_blanks_tabs(arg));
    char buf[16];
    // Pads to four digits, so 255 gives 00FF. The 32-bit cast allows eight at most, which fit the
    // buffer: -1 gives FFFFFFFF.
    std::snprintf(buf, sizeof buf, "%04X",
                  static_cast<unsigned>(static_cast<std::uint32_t>(read_long(arg).value_or(0))));
    return buf;
}

std::string crc_function(std::string_view arg) {
    arg = trim_trailing_space(skip_blanks_tabs(arg));
    // Dropping the top bit keeps the result within 0 to 32767.
    return std::to_string(crc16(arg) & 0x7FFF);
}

namespace {

unsigned char marks_in(const Marked& m, std::size_t from, std::size_t n) {
    unsigned char all = kPlain;
    for (std::size_t i = from; i < from + n; ++i) all |= static_cast<unsigned char>(m.marks[i]);
    return all;
}

// Puts `value` in place of m[pos, pos + n). The inserted bytes carry the value's mark and
// every mark of the text they replace. Returns the position behind the inserted value.
std::size_t put(Marked& m, std::size_t pos, std::size_t n, std::string_view value,
                unsigned char mark, std::size_t limit) {
    // Must be read before the replacement, while the old marks are still there. This is how the
    // checksum of a password stays secret: it takes over the marks of the argument it replaces.
    mark |= marks_in(m, pos, n);
    m.text.replace(pos, n, value);
    m.marks.replace(pos, n, value.size(), static_cast<char>(mark));
    if (m.text.size() > limit) {
        m.text.resize(limit);
        m.marks.resize(limit);
    }
    // After a cut this can lie beyond the end of the text, so both callers test the position
    // against the size before they search on.
    return pos + value.size();
}

// An outside value is never read as syntax: a placeholder name or a function call that
// has a byte of one in it stays text.
bool touches_outside(const Marked& m, std::size_t from, std::size_t n) {
    return (marks_in(m, from, n) & kOutside) != 0;
}

void replace_all(Marked& m, std::string_view name, std::string_view value, unsigned char mark,
                 std::size_t limit) {
    std::size_t pos = 0;
    while (pos < m.text.size() && (pos = ifind(m.text, name, pos)) != std::string::npos) {
        if (touches_outside(m, pos, name.size())) {
            ++pos;
            continue;
        }
        // Going on behind the value ends the loop even if the value holds its own name. A later
        // pass may still expand a value without the outside mark: "$N2$" inside $N1$ is replaced
        // when the turn of $N2$ comes.
        pos = put(m, pos, name.size(), value, mark, limit);
    }
}

using Function = std::string (*)(std::string_view);

void replace_calls(Marked& m, std::string_view opening, Function fn, std::size_t limit) {
    std::size_t pos = 0;
    while (pos < m.text.size() && (pos = ifind(m.text, opening, pos)) != std::string::npos) {
        // Only the opening and the ")" must be the script's own. The argument may hold outside
        // bytes, and their mark passes to the result.
        if (touches_outside(m, pos, opening.size())) {
            ++pos;
            continue;
        }
        const std::size_t arg = pos + opening.size();
        // the call ends at the script's own ")", never at one inside a value
        std::size_t close = m.text.find(')', arg);
        while (close != std::string::npos && touches_outside(m, close, 1))
            close = m.text.find(')', close + 1);
        if (close == std::string::npos) break;  // no ")" anywhere behind: left as it stands
        const std::string result = fn(std::string_view(m.text).substr(arg, close - arg));
        pos = put(m, pos, close + 1 - pos, result, kPlain, limit);
    }
}

unsigned char mark_of(const Value& v, unsigned char base) {
    return static_cast<unsigned char>(base | (v.outside ? kOutside : kPlain));
}

}  // namespace

Marked expand(std::string_view text, const Store& store, std::size_t limit) {
    // The input is cut before the search, so a placeholder that crosses the limit is not
    // recognised.
    Marked m(text.substr(0, limit));
    if (m.text.find('$') == std::string::npos) return m;

    for (int n = 1; n <= Store::kPasswords; ++n) {
        const Value& v = store.password(n);
        replace_all(m, "$PWD" + std::to_string(n) + "$", v.text, mark_of(v, kSecret), limit);
    }
    replace_all(m, "$PNT$", std::to_string(store.point), kPlain, limit);
    replace_all(m, "$PROBE$", store.rehearsal ? "1" : "0", kPlain, limit);
    replace_all(m, "$FEHLER$", std::to_string(store.failures), kPlain, limit);
    for (int n = 1; n <= Store::kTopN; ++n) {
        const Value& v = store.n(n);
        const std::string number = std::to_string(n);
        replace_all(m, "$N" + number + "$", v.text, mark_of(v, kPlain), limit);
        // $U is the $N value with blanks turned into underscores: "a b" becomes "a_b".
        std::string underscored = v.text;
        for (char& c : underscored)
            if (c == ' ') c = '_';
        replace_all(m, "$U" + number + "$", underscored, mark_of(v, kPlain), limit);
    }
    // The order decides what can be nested: "$HEX$($POINT$(2:2448/1000.10))" becomes "$HEX$(10)"
    // and then "000A", but a $CRC$ call inside $HEX$ is not yet computed when $HEX$ reads it.
    replace_calls(m, "$POINT$(", point_function, limit);
    replace_calls(m, "$HEX$(", hex_function, limit);
    replace_calls(m, "$CRC$(", crc_function, limit);
    return m;
}

}  // namespace quildar
