// The job ORVEL exists for: one new point in FMail's node file, as a copy of the default
// point's record with address, name and passwords replaced, in address order.
#pragma once

#include <string>

#include "settings.h"

namespace orvel {

// Reads the point control file, checks everything, then inserts the record. Returns 0,
// or the code of the step that failed (2 to 9, 11, 12, 109 to 113, 213, 214).
int add_point(Settings& settings, const std::string& point_ctl);

}  // namespace orvel
