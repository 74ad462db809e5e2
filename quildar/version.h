// The program's name and version, as the banner and the start message show them.
#pragma once

namespace quildar {

inline constexpr const char* kVersion = "Quildar v2.42";

}  // namespace quildar
