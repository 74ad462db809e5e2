// Settings shared by ORVEL's file object layer: the program's name, the debug level and
// what happens on file errors and exhausted memory.
#pragma once

#include <string>

#include "exit_code.h"

namespace orvel {

struct tqLib {
    std::string program_name = "Orvel";
    int debug_level = 0;
    // When not 0, an error report that carries an error number ends the program with it.
    int file_error_exit = code(Exit::kCloseFailed);
    // Exit code after an allocation failure; 0 lets the failed allocation return nothing.
    int oom_exit = code(Exit::kOutOfMemory);
    // Names what is being allocated, for an out-of-memory report; cleared after use.
    std::string description;
    // A line that a failing operation prepares for the next error report.
    std::string detail;
};

tqLib& tq_lib();

}  // namespace orvel
