// The one place every file step of the layer passes: open and create, read, write, sync,
// truncate, lock, close, and the names' link, rename and removal, on both systems. A build
// with the tests (SUITE_FAULT_SEAM) can count these steps, make the n-th fail with a chosen
// error or end the process right there, and write down every step that changes a file, so
// that a test can rebuild each state a loss of power could leave. Elsewhere every function
// here is an empty inline one. Not for the programs: only the layer's own code calls it.
//
// The test build is steered by the environment of the process (read once at start, then
// removed, so that programs it starts run without it):
//   FAULT_CALLS       comma-separated names of the steps to count: open read write fsync
//                     rename link unlink ftruncate close lock (default: all of them)
//   FAULT_AT          the counted step (1-based) that fails; 0 or unset: none
//   FAULT_ERRNO       ENOSPC, EIO or EACCES (default EIO): the failure the system would give
//   FAULT_CRASH       1: the chosen step ends the process at once (code 137) instead
//   FAULT_COUNT_FILE  at exit, the number of counted steps is written here
//   POWERLOG_FILE     every step that changed a file is appended here (format in seam.cpp)
//   SUITE_TURN        "file": on Windows a change takes its turn by its lock file, as when
//                     the global name cannot be had
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::seam {

enum class Step { Open, Read, Write, Sync, Rename, Link, Remove, Truncate, Close, Lock };

// What an open asked for, as the trace records it.
inline constexpr unsigned kOpenCreate = 1, kOpenTruncate = 2, kOpenAppend = 4;

#ifdef SUITE_FAULT_SEAM

// Counts the step; true when it must fail now, the system's error for it set (errno, and on
// Windows the thread's last error). Ends the process when the step is to crash.
bool fails(Step step);
// Whether the steps are written down (the callers then find out what the trace needs).
bool tracing();
// In tracing mode the copy inside the system is not taken, so every byte is seen written.

void opened(int fd, const std::string& native, unsigned how);
bool appends(int fd);  // opened to append: each write lands at the end
void wrote(int fd, std::uint64_t at, const void* bytes, std::size_t n);
void truncated(int fd, std::uint64_t length);
void synced(int fd);
void closed(int fd);
// durable: the system promises the rename on the disk once the call returned (Windows'
// MOVEFILE_WRITE_THROUGH); otherwise it stands only after its folder was synced
void renamed(const std::string& from, const std::string& to, bool durable);
void linked(const std::string& from, const std::string& to);
void removed(const std::string& native);
bool turn_by_file();

#else

inline bool fails(Step) {
    return false;
}
inline bool tracing() {
    return false;
}
inline void opened(int, const std::string&, unsigned) {}
inline bool appends(int) {
    return false;
}
inline void wrote(int, std::uint64_t, const void*, std::size_t) {}
inline void truncated(int, std::uint64_t) {}
inline void synced(int) {}
inline void closed(int) {}
inline void renamed(const std::string&, const std::string&, bool) {}
inline void linked(const std::string&, const std::string&) {}
inline void removed(const std::string&) {}
inline bool turn_by_file() {
    return false;
}

#endif

}  // namespace platform::seam
