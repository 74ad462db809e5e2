// Program start for "Starte": a command line that names no ".EXE" or ".COM" runs through
// the command interpreter; one that does is split into words at every blank and started
// directly. The return code is logged; -1 means the program could not be started.
#pragma once

#include <string>
#include <vector>

#include "expand.h"
#include "log.h"

namespace quildar {

bool runs_through_interpreter(const std::string& command);

// The option that hands a line to the interpreter: "/c" for the DOS and OS/2 ones.
std::string interpreter_option(const std::string& interpreter);

// The words of a direct start: every blank ends a word, so two blanks give an empty one.
std::vector<Marked> split_words(const Marked& command);

// Starts the expanded command line, waits for it and logs its return code.
void start_program(const Marked& command, Log& log);

}  // namespace quildar
