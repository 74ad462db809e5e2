// One run of QUILDAR from start to end, in the order of its steps.
#pragma once

#include <string>
#include <vector>

namespace quildar {

// Returns the run's return code: 0, or 253, 254, 255 from the point registry.
int run(const std::vector<std::string>& args);

}  // namespace quildar
