/*
 * Turns one expanded command line into a running program and reports how it ended. start_program
 * first takes the program's name for the summary, then chooses between the command interpreter and
 * a direct start, and logs the return code. The marks that travel with the text steer this:
 * characters marked as outside can neither choose the way of starting nor split a word, and on the
 * interpreter's way they make shell_line prepare the line first.
 */
#include "start.h"

#include <optional>

#include "console_out.h"
#include "outside.h"
#include "platform/ascii.h"
#include "platform/path.h"
#include "platform/process.h"
#include "text.h"

namespace quildar {

namespace {

bool is_outside(const Marked& m, std::size_t i) {
    return (static_cast<unsigned char>(m.marks[i]) & kOutside) != 0;
}

// An occurrence of `word` made of the script's own text alone.
bool names_in_own_text(const Marked& m, std::string_view word) {
    // Moving on by one character after a rejected hit lets a later one count: where the first
    // ".EXE" comes from an outside value and a second stands in the script's own text, the result
    // is still true.
    for (std::size_t at = ifind(m.text, word); at != std::string::npos;
         at = ifind(m.text, word, at + 1)) {
        bool own = true;
        for (std::size_t i = at; i < at + word.size(); ++i) own = own && !is_outside(m, i);
        if (own) return true;
    }
    return false;
}

}  // namespace

// The names count anywhere in the line, not just in its first word, so "del OLD.EXE" is started
// directly too.
bool runs_through_interpreter(const Marked& command) {
    return !names_in_own_text(command, ".EXE") && !names_in_own_text(command, ".COM");
}

std::string interpreter_option(const std::string& interpreter) {
    const std::string name = platform::base_part(interpreter);
    for (const char* dos : {"cmd.exe", "4os2.exe", "command.com", "4dos.com"})
        if (platform::ascii_iequals(name, dos)) return "/c";
    return "-c";
}

std::vector<Marked> split_words(const Marked& command) {
    std::vector<Marked> words;
    std::size_t start = 0;
    // i runs one past the last character so that the end of the text closes the last word. Text
    // and marks are cut at the same places, which keeps each character beside its own mark.
    for (std::size_t i = 0; i <= command.text.size(); ++i) {
        if (i < command.text.size() && (command.text[i] != ' ' || is_outside(command, i))) continue;
        Marked w;
        w.text = command.text.substr(start, i - start);
        w.marks = command.marks.substr(start, i - start);
        words.push_back(std::move(w));
        start = i + 1;
    }
    return words;
}

namespace {

// Nothing when the line may not run at all.
std::optional<int> through_interpreter(const Marked& command, const platform::EnvList& env,
                                       Log& log) {
    log.add('+', M("  Starte %s", {command.shown()}));
    const std::string interpreter = platform::command_interpreter();
    const std::string option = interpreter_option(interpreter);
    if (!command.any(kOutside))
        return platform::run_program({interpreter, option, command.text}, env);
    if (option != "-c") {
        // such an interpreter expands variables before it reads the line: no safe way
        log.add('!', M("  Werte aus durchsuchten Dateien können nicht sicher an '%s' "
                       "übergeben werden. Zeile nicht ausgeführt.",
                       {interpreter}));
        return std::nullopt;
    }
    ShellLine shell = shell_line(command);
    shell.env.insert(shell.env.end(), env.begin(), env.end());
    return platform::run_program({interpreter, option, shell.line}, shell.env);
}

int directly(const Marked& command, const platform::EnvList& env, Log& log) {
    const std::vector<Marked> words = split_words(command);
    std::string shown;
    std::vector<std::string> argv;
    for (const auto& w : words) {
        shown += w.shown() + " ";
        argv.push_back(w.text);
    }
    log.add('+', M("  Starte %s", {shown}));
    if (argv.empty() || argv[0].empty()) return -1;  // a line that begins with a blank
    return platform::run_program(argv, env);
}

// The program a line starts, for the summary: its first word (behind variables that a
// shell line sets for it), passwords masked.
std::string program_of(const Marked& command) {
    const std::string shown = command.shown();
    std::string_view rest = shown;
    // For "A=1 prog x" the first pass drops "A=1" and the second returns "prog". A word that
    // reaches the end of the line is returned even with a "=" in it, so "A=1" alone gives "A=1"
    // and the loop ends.
    for (;;) {
        rest = skip_blanks_tabs(rest);
        const std::string_view word = rest.substr(0, rest.find(' '));
        if (word.find('=') == std::string_view::npos || word.size() == rest.size())
            return std::string(word);
        rest.remove_prefix(word.size());
    }
}

}  // namespace

Started start_program(const Marked& command, const platform::EnvList& env, Log& log) {
    Started started;
    started.program = program_of(command);
    // what the program prints begins on a line of its own
    end_line();
    const std::optional<int> code = runs_through_interpreter(command)
                                        ? through_interpreter(command, env, log)
                                        : directly(command, env, log);
    // A refused line keeps code -1 and ran false; a program that could not be started has code -1
    // too, but ran true.
    if (!code) return started;
    started.ran = true;
    started.code = *code;
    if (*code == -1)
        log.add('!', M("  Programm nicht gefunden."));
    else
        log.add('-', M("  Returncode: %s", {std::to_string(*code)}));
    return started;
}

}  // namespace quildar
