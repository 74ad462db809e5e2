// One run of QUILDAR from start to end: check what must hold, give out (or take out) the
// number and run the script, then report.
#pragma once

#include <string>
#include <vector>

namespace quildar {

// The return codes. A run that gave out a number reports through Failed or LogLost what
// an unattended caller must see.
enum class Exit : int {
    Ok = 0,               // done; also the help text, --help and --version
    Failed = 1,           // a started program ended non-zero, or a script line failed
    LogLost = 2,          // the log could not be written (the result is on the console)
    NoApplication = 3,    // a value the macro file requires ("Benoetigt") is missing
    NoScript = 4,         // -c, and the script cannot be opened: no number given out
    NotListed = 5,        // -del: names a number that QUILDAR.TXT does not hold
    BadNumber = 6,        // -del: or -weiter: with anything but a number from 1 to 65535
    NoRemovalScript = 7,  // -del: and -c without -cfg: (the add script never takes off)
    NothingKept = 8,      // -weiter: no values kept for the number: nothing to finish
    ScriptChanged = 9,    // -weiter: the script is no longer the one the road began with
    NoneFree = 253,       // every number from 1 to 65535 is taken
    CannotWrite = 254,    // QUILDAR.TXT cannot be changed
    CannotRead = 255,     // QUILDAR.TXT cannot be opened or read
};

int run(const std::vector<std::string>& args);

}  // namespace quildar
