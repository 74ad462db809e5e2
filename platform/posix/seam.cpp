// The POSIX side of the fault seam of a test build.
#ifdef SUITE_FAULT_SEAM

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/system.h"

namespace platform::sys {

void seam_end_process() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

void seam_set_error(int err) {
    errno = err;
}

void seam_forget(const char* variable) {
    ::unsetenv(variable);
}

std::string seam_full_name(const std::string& native) {
    if (!native.empty() && native[0] == '/') return native;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return native;
    return std::string(cwd) + "/" + native;
}

}  // namespace platform::sys

#endif
