#include "conditions.h"

#include "numbers.h"
#include "platform/ascii.h"
#include "text.h"

namespace quildar {
namespace {

bool is_operator_start(std::string_view t, std::size_t i) {
    const char c = t[i];
    return c == '=' || c == '<' || c == '>' || (c == '!' && i + 1 < t.size() && t[i + 1] == '=');
}

Marked slice(const Marked& m, std::size_t from, std::size_t to) {
    Marked out;
    out.text = m.text.substr(from, to - from);
    out.marks = m.marks.substr(from, to - from);
    return out;
}

// A number as the log may show it: masked when a password went into it.
std::string shown_number(const Marked& operand, std::int32_t value) {
    const std::string digits = std::to_string(value);
    return operand.any(kSecret) ? std::string(digits.size(), '*') : digits;
}

}  // namespace

std::optional<Condition> parse_condition(const Marked& m) {
    const std::string& t = m.text;
    // the operator is the script's own: an "=" inside an outside value is text
    const auto own = [&](std::size_t i) {
        return (static_cast<unsigned char>(m.marks[i]) & kOutside) == 0;
    };
    std::size_t op = 0;
    while (op < t.size() && !(own(op) && is_operator_start(t, op))) ++op;
    if (op == t.size()) return std::nullopt;

    Condition c;
    std::size_t left_end = op;
    while (left_end > 0 && is_c_space(t[left_end - 1])) --left_end;
    c.left = slice(m, 0, left_end);

    std::size_t i = op;
    for (; i < t.size() && own(i) && (t[i] == '=' || t[i] == '<' || t[i] == '>' || t[i] == '!');
         ++i) {
        switch (t[i]) {
            case '=':
                c.equal = true;
                break;
            case '<':
                c.less = true;
                break;
            case '>':
                c.greater = true;
                break;
            default:  // "!" negates only in front of "="; any other is dropped
                if (i + 1 < t.size() && t[i + 1] == '=') c.negate = true;
                break;
        }
    }
    std::size_t from = i, to = t.size();
    while (from < to && is_c_space(t[from])) ++from;
    while (to > from && is_c_space(t[to - 1])) --to;
    if (from == to) return std::nullopt;  // nothing to compare with
    c.right = slice(m, from, to);
    return c;
}

bool holds(const Condition& c, Log& log) {
    bool result;
    const std::string& r = c.right.text;
    if (r.size() >= 2 && r.front() == '"' && r.back() == '"') {
        const Marked inner = slice(c.right, 1, r.size() - 1);
        log.add('-',
                M("- Vergleiche Zeichenketten '%s' und '%s'", {c.left.shown(), inner.shown()}));
        // texts are compared for equality only, whatever stands beside the "="
        result = platform::ascii_iequals(c.left.text, inner.text);
    } else {
        // an operand that does not begin with a number counts as 0
        const std::int32_t a = read_int(c.left.text).value_or(0);
        const std::int32_t b = read_int(r).value_or(0);
        log.add('-', M("- Vergleiche Werte %s und %s",
                       {shown_number(c.left, a), shown_number(c.right, b)}));
        result = (c.equal && a == b) || (c.greater && a > b) || (c.less && a < b);
    }
    return c.negate ? !result : result;
}

bool Blocks::close() {
    if (open_.empty()) return false;
    open_.pop_back();
    return true;
}

}  // namespace quildar
