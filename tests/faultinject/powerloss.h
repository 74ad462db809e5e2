// The states a loss of power during a run could leave in a folder.
//
// A run is traced (the programs of a test build write down every file step at the platform
// layer's fault seam) and its steps are replayed on a model of the folder. The model keeps,
// for every file, the bytes the disk holds for sure (what the last sync of it wrote) and the
// writes since; for the folder, the names as they stood when they were last made sure and
// the creates, renames, links and removals since, in order (a journaling file system keeps
// their order). Names are made sure by a sync of their folder (POSIX) or by a rename the
// system writes through before it returns (Windows' MOVEFILE_WRITE_THROUGH: it and every
// change of names before it); Windows has no sync of a folder. After every step of the
// run, a power loss may leave any prefix of the names' changes not yet made sure, and for
// each file none, half or all of its writes since its last sync, or all but a torn last one.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace powerloss {

// Regular files of a folder, by name relative to it.
using Files = std::map<std::string, std::string>;

Files read_folder(const std::filesystem::path& dir);
// Empties `dir` and writes `files` into it. A file that also stands in `modes_from` gets
// its permission bits there, and that folder's symbolic links are made again.
void write_folder(const std::filesystem::path& dir, const Files& files,
                  const std::filesystem::path& modes_from = {});

struct Traced {
    support::RunResult result;
    std::vector<Files> states;  // every distinct state a power loss could leave
    long calls = 0;             // the traced calls that changed files
};

// Runs `exe` in `dir` (options.cwd is set to it) under the tracer, and works out the
// states. The folder is left as the finished run left it.
Traced run_traced(const std::filesystem::path& exe, const std::vector<std::string>& args,
                  support::RunOptions options, const std::filesystem::path& dir);

}  // namespace powerloss
