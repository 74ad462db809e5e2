// Running a program with an injected failure or crash at one of its file steps: the
// programs of a test build count their steps at the platform layer's fault seam, steered
// by their environment.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace support {

struct Fault {
    long at = 0;                // the counted call that fails (1-based); 0: none
    std::string error = "EIO";  // ENOSPC, EIO or EACCES
    bool crash = false;         // end the process at that call instead
    std::string describe() const;
};

// The steps counted: open read write fsync (a flush on Windows) rename link unlink
// ftruncate close lock.
inline const char* kAllFileCalls = "open,read,write,fsync,rename,link,unlink,ftruncate,close,lock";

// `options` with the fault added to the environment.
RunOptions with_fault(RunOptions options, const Fault& fault,
                      const std::string& calls = kAllFileCalls);

// Runs once without a fault and returns the number of counted calls (-1 when unknown).
long count_file_calls(const std::filesystem::path& exe, const std::vector<std::string>& args,
                      const RunOptions& options, const std::string& calls = kAllFileCalls);

// Every fault a sweep over `calls` counted calls runs: for each call, a failure with each
// of the given errors and a crash.
std::vector<Fault> faults_for(long calls, const std::vector<std::string>& errors = {"EIO"});

}  // namespace support
