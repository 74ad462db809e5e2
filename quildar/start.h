// Program start for "Starte": a command line that names no ".EXE" or ".COM" runs through
// the command interpreter; one that does is split into words at every blank and started
// directly. The return code is logged; -1 means the program could not be started.
#pragma once

#include <string>
#include <vector>

#include "expand.h"
#include "log.h"
#include "platform/process.h"

namespace quildar {

// True when the script's own text of the line names no ".EXE" or ".COM": text that came
// from an outside value never turns a shell start into a direct one.
bool runs_through_interpreter(const Marked& command);

// The option that hands a line to the interpreter: "/c" for the DOS and OS/2 ones.
std::string interpreter_option(const std::string& interpreter);

// The words of a direct start: every blank ends a word, so two blanks give an empty one.
// A blank inside an outside value ends nothing: the value stays one argument.
std::vector<Marked> split_words(const Marked& command);

struct Started {
    std::string program;  // the first word as the log shows it
    int code = -1;        // -1: not found or not started
    bool ran = false;     // false: the line was refused and nothing started
};

// Starts the expanded command line with `env` added to its environment, waits for it and
// logs its return code.
Started start_program(const Marked& command, const platform::EnvList& env, Log& log);

}  // namespace quildar
