// The programs the tests' scripts start are copies of quildar_test_child (see child.cpp),
// built beside the tests; on POSIX most tests write small shell scripts instead.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/support.h"

namespace quildar {

// Puts the stand-in under `name` (for example "tool.exe") into `dir`.
inline void place_child(const std::filesystem::path& dir, const std::string& name) {
#ifdef _WIN32
    const char* const child = "quildar_test_child.exe";
#else
    const char* const child = "quildar_test_child";
#endif
    std::filesystem::copy_file(support::default_bin_dir().parent_path() / "tests" / child,
                               dir / name, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace quildar
