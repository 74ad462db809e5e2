#include "start.h"

#include <optional>

#include "outside.h"
#include "platform/path.h"
#include "platform/process.h"
#include "text.h"

namespace quildar {

bool runs_through_interpreter(const std::string& command) {
    return ifind(command, ".EXE") == std::string::npos &&
           ifind(command, ".COM") == std::string::npos;
}

std::string interpreter_option(const std::string& interpreter) {
    const std::string name = platform::base_part(interpreter);
    for (const char* dos : {"cmd.exe", "4os2.exe", "command.com", "4dos.com"})
        if (iequals(name, dos)) return "/c";
    return "-c";
}

std::vector<Marked> split_words(const Marked& command) {
    std::vector<Marked> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= command.text.size(); ++i) {
        if (i < command.text.size() && command.text[i] != ' ') continue;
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
std::optional<int> through_interpreter(const Marked& command, Log& log) {
    log.add('+', M("  Starte %s", {command.shown()}));
    const std::string interpreter = platform::command_interpreter();
    const std::string option = interpreter_option(interpreter);
    if (!command.any(kOutside)) return platform::run_program({interpreter, option, command.text});
    if (option != "-c") {
        // such an interpreter expands variables before it reads the line: no safe way
        log.add('!', M("  Werte aus durchsuchten Dateien können nicht sicher an '%s' "
                       "übergeben werden. Zeile nicht ausgeführt.",
                       {interpreter}));
        return std::nullopt;
    }
    const ShellLine shell = shell_line(command);
    return platform::run_program({interpreter, option, shell.line}, shell.env);
}

int directly(const Marked& command, Log& log) {
    const std::vector<Marked> words = split_words(command);
    std::string shown;
    std::vector<std::string> argv;
    for (const auto& w : words) {
        shown += w.shown() + " ";
        argv.push_back(w.text);
    }
    log.add('+', M("  Starte %s", {shown}));
    if (argv.empty() || argv[0].empty()) return -1;  // a line that begins with a blank
    return platform::run_program(argv);
}

}  // namespace

void start_program(const Marked& command, Log& log) {
    const std::optional<int> code = runs_through_interpreter(command.text)
                                        ? through_interpreter(command, log)
                                        : directly(command, log);
    if (!code) return;
    if (*code == -1)
        log.add('!', M("  Programm nicht gefunden."));
    else
        log.add('-', M("  Returncode: %s", {std::to_string(*code)}));
}

}  // namespace quildar
