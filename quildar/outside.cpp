/*
 * Keeps values from searched files from acting as more than data in file names and shell commands.
 * Both functions rely on the marks that accompany each character of a Marked text: one looks for
 * directory steps made by marked characters, the other moves marked stretches into environment
 * variables and leaves quoted references in the command.
 */
#include "outside.h"

#include "platform/path.h"

namespace quildar {
namespace {

bool is_outside(const Marked& m, std::size_t i) {
    return (static_cast<unsigned char>(m.marks[i]) & kOutside) != 0;
}

}  // namespace

// Goes through the name part by part. A separator from an outside value counts, and so does a part
// ".." with at least one outside character, even if the other dot is the operator's. A ".."
// written wholly by the operator passes.
bool outside_adds_directory(const Marked& name) {
    std::size_t start = 0;
    // The loop runs one step past the text so that the last part, which no separator ends, is
    // checked too.
    for (std::size_t i = 0; i <= name.text.size(); ++i) {
        const bool end = i == name.text.size() || platform::is_separator(name.text[i]);
        if (i < name.text.size() && end && is_outside(name, i)) return true;
        if (!end) continue;
        if (name.text.compare(start, i - start, "..") == 0)
            for (std::size_t j = start; j < i; ++j)
                if (is_outside(name, j)) return true;
        start = i + 1;
    }
    return false;
}

// Follows the quoting of the operator's text, since a reference must end up inside double quotes
// to escape word splitting and wildcards. With an outside V, the command echo 'a V' becomes echo
// 'a '"${QUILDAR_DATA1}"''. Quotes inside a value never change the state, because values are not
// scanned.
ShellLine shell_line(const Marked& command) {
    enum class Quote { None, Single, Double } quote = Quote::None;
    ShellLine out;
    const std::string& t = command.text;
    for (std::size_t i = 0; i < t.size();) {
        if (is_outside(command, i)) {
            // Neighbouring outside characters form one stretch and share a variable, even if they
            // came from two values.
            std::size_t end = i;
            while (end < t.size() && is_outside(command, end)) ++end;
            const std::string name = "QUILDAR_DATA" + std::to_string(out.env.size() + 1);
            out.env.emplace_back(name, t.substr(i, end - i));
            const std::string ref = "${" + name + "}";
            switch (quote) {
                case Quote::None:
                    out.line += "\"" + ref + "\"";
                    break;
                case Quote::Double:
                    out.line += ref;
                    break;
                // close the single quotes, put the value in double quotes, open them again
                case Quote::Single:
                    out.line += "'\"" + ref + "\"'";
                    break;
            }
            i = end;
            continue;
        }
        const char c = t[i];
        if (c == '\\' && quote != Quote::Single) {
            // a backslash escapes the next character of the operator's text; in front of a
            // value it would escape the value's first character, which stands for itself
            if (i + 1 < t.size() && is_outside(command, i + 1)) {
                // Inside double quotes the backslash is doubled, so the shell yields one literal
                // backslash; outside quotes it is dropped.
                if (quote == Quote::Double) out.line += "\\\\";
                ++i;
                continue;
            }
            out.line += c;
            // The escaped character is copied along with its backslash, so an escaped quote does
            // not switch the quote state.
            if (i + 1 < t.size()) out.line += t[i + 1];
            i += 2;
            continue;
        }
        if (c == '\'' && quote != Quote::Double)
            quote = quote == Quote::Single ? Quote::None : Quote::Single;
        else if (c == '"' && quote != Quote::Single)
            quote = quote == Quote::Double ? Quote::None : Quote::Double;
        out.line += c;
        ++i;
    }
    return out;
}

}  // namespace quildar
