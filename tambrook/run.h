// One run of TAMBROOK: read the control file, add the point, rebuild the index.
#pragma once

#include <string>
#include <vector>

namespace tambrook {

// Exit codes: what failed. The checks (1, 2, 3, 7) come before anything is written, the
// backup among them. A record appended before a failure (5, 6) is cut off again, so a
// failed run leaves the node file and the index as they were; the one exception is an
// index that was renamed into place but whose folder could not be synced (6).
enum ExitCode : int {
    kDone = 0,              // point added, or the usage line shown
    kNodeFileUnusable = 1,  // NODEFILE.FIX missing, not openable for change, or not readable
    kNodeFileDamaged = 2,   // its length is not a multiple of the record size
    kDefaultMissing = 3,    // no record carries the default point's address
    kBackupFailed = 4,      // NODEFILE.BAK could not be written
    kWriteFailed = 5,       // the new record could not be appended (taken back)
    kIndexFailed = 6,       // the new index could not be put in place
    kNodeFileFull = 7,      // 65,536 records already: no number left for another
};

// `args` are the program's arguments (CP437); returns the exit code.
int run(const std::vector<std::string>& args);

}  // namespace tambrook
