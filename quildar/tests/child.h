// Windows: the programs the tests' scripts start are copies of quildar_test_child (see
// child.cpp), built beside the tests; the POSIX tests write small shell scripts instead.
#pragma once

#ifdef _WIN32
#include <filesystem>
#include <string>

#include "tests/support/support.h"

namespace quildar {

// Puts the stand-in under `name` (for example "tool.exe") into `dir`.
inline void place_child(const std::filesystem::path& dir, const std::string& name) {
    std::filesystem::copy_file(
        support::default_bin_dir().parent_path() / "tests" / "quildar_test_child.exe", dir / name,
        std::filesystem::copy_options::overwrite_existing);
}

}  // namespace quildar
#endif
