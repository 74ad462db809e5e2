// Starting programs and waiting for them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// The command interpreter: COMSPEC when set, else "/bin/sh" (on Windows cmd.exe in the
// system folder).
std::string command_interpreter();

// Finds a program the way a direct start does: a name with a separator is taken as it
// stands (case-blind); otherwise the current directory, then each folder of PATH. A name
// ending in ".EXE" or ".COM" (any case) that is not found is tried without that extension,
// case-blind. On Windows a name without an extension is also tried with ".COM", then
// ".EXE", in each folder. Returns the native path, or "" when nothing is found.
std::string find_program(const std::string& name);

// Starts argv[0] (found with find_program) with the arguments argv[1..] (CP437, converted
// at the edge), adds `extra_env` to the environment, waits, and returns its exit code:
// 0..255, 128 + signal number when it was killed, -1 when it could not be found or started.
// On Windows every argument reaches the program whole (quoted by the C runtime's rules),
// except the line behind "/c" when argv[0] is the command interpreter: that one is the
// interpreter's to read, as it stands; a crash (an exception status) gives 255.
int run_program(const std::vector<std::string>& argv, const EnvList& extra_env = {});

// Runs a command line through the command interpreter (interpreter "-c" line; on Windows
// interpreter "/c" line, the line handed over as it stands for the interpreter to read).
int run_command_line(const std::string& line, const EnvList& extra_env = {});

}  // namespace platform
