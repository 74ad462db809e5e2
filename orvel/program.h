// ORVEL's frame: banner, options, log file, usage screen, the work and the exit code.
#pragma once

namespace orvel {

int run(int argc, char** argv);

}  // namespace orvel
