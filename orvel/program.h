// ORVEL's frame: banner, options, log file, usage screen, the work and the exit code.
#pragma once

namespace orvel {

// `install_prefix` is the folder the program was built to be installed under: its etc
// folder is the second place the program control file is looked for.
int run(int argc, char** argv, const char* install_prefix);

}  // namespace orvel
