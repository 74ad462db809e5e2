// The job ORVEL exists for: one new point in FMail's node file, as a copy of the default
// point's record with address, name and passwords replaced, in address order; or, asked
// for, one point taken out of it again.
#pragma once

#include <string>

#include "exit_code.h"
#include "settings.h"

namespace orvel {

struct JobMode {
    bool remove = false;   // take the point out instead of adding it
    bool dry_run = false;  // every check, the change shown, nothing written
    // QUILDAR finishing or taking off a point: a point that is there already (an add) or
    // is gone already (a removal) is success, and nothing is written
    bool idempotent = false;
};

// Reads the point control file, checks everything, then changes the node file. Returns
// kOk or the code of the step that failed.
Exit add_point(Settings& settings, const std::string& point_ctl, const JobMode& mode = {});

}  // namespace orvel
