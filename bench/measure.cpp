// Runs a command once and prints its wall time in seconds and its peak resident memory in
// KiB: "measure [-C dir] [-o file] [-s file [-a text] [-r target [-b backup]]] -- program
// args...".
//
//   -C dir   the command runs in dir
//   -o file  the command's standard output and standard error go to file, so they never
//            mix with the result line; its standard input is /dev/null
//   -s file  after the command, file (relative to -C) is forced to disk with fsync, as the
//            programs do with the files they write; a third number is then printed: the
//            time up to the end of that fsync
//   -a text  with -s: text is appended to the file before the fsync
//   -r name  with -s: after the fsync the file is renamed over name (relative to -C) and
//            the folder is synced, as a file is replaced safely; the time then runs to the
//            end of that
//   -b name  with -r: before the rename the target is linked to name (relative to -C), so
//            the old file stays as a backup
//
// The exit code is the command's (2 when measure itself fails).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    const char* dir = nullptr;
    const char* out = nullptr;
    const char* sync_name = nullptr;
    const char* append = nullptr;
    const char* replace = nullptr;
    const char* backup = nullptr;
    while (i + 1 < argc && argv[i][0] == '-' && argv[i][1] != '\0' && argv[i][2] == '\0' &&
           std::strchr("Cosarb", argv[i][1]) != nullptr) {
        const char* value = argv[i + 1];
        switch (argv[i][1]) {
            case 'C':
                dir = value;
                break;
            case 'o':
                out = value;
                break;
            case 's':
                sync_name = value;
                break;
            case 'a':
                append = value;
                break;
            case 'b':
                backup = value;
                break;
            default:
                replace = value;
                break;
        }
        i += 2;
    }
    if (i < argc && std::strcmp(argv[i], "--") == 0) ++i;
    if (i >= argc || ((append != nullptr || replace != nullptr) && sync_name == nullptr) ||
        (backup != nullptr && replace == nullptr)) {
        std::fprintf(stderr,
                     "usage: measure [-C dir] [-o file] [-s file [-a text] [-r target [-b "
                     "backup]]] -- program args...\n");
        return 2;
    }
    // Opened before the clock starts: only the command itself is timed.
    int out_fd = -1, in_fd = -1;
    if (out != nullptr) {
        out_fd = open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out_fd < 0 || in_fd < 0) {
            std::perror(out_fd < 0 ? out : "/dev/null");
            return 2;
        }
    }
    auto in_dir = [dir](const char* name) {
        return name[0] == '/' || dir == nullptr ? std::string(name) : std::string(dir) + "/" + name;
    };
    const std::string sync_path = sync_name != nullptr ? in_dir(sync_name) : std::string();
    const std::string replace_path = replace != nullptr ? in_dir(replace) : std::string();
    const std::string backup_path = backup != nullptr ? in_dir(backup) : std::string();
    std::fflush(stdout);
    const Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        if (out_fd >= 0 && (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(out_fd, 2) < 0)) {
            _exit(126);
        }
        if (dir != nullptr && chdir(dir) != 0) _exit(126);
        execvp(argv[i], argv + i);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) return 2;
    const double seconds = seconds_since(start);
    double synced = 0;
    if (!sync_path.empty()) {
        int fd = open(sync_path.c_str(), (append != nullptr ? O_WRONLY | O_APPEND : O_RDONLY));
        bool ok = fd >= 0;
        if (ok && append != nullptr) ok = write_all(fd, append, std::strlen(append));
        if (ok) ok = fsync(fd) == 0;
        if (fd >= 0) close(fd);
        if (ok && !backup_path.empty()) ok = link(replace_path.c_str(), backup_path.c_str()) == 0;
        if (ok && !replace_path.empty()) {
            ok = rename(sync_path.c_str(), replace_path.c_str()) == 0;
            // the folder too, so that the new name survives a crash
            const std::size_t slash = replace_path.rfind('/');
            const std::string folder =
                slash == std::string::npos ? std::string(".") : replace_path.substr(0, slash + 1);
            const int dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (ok) ok = dir_fd >= 0 && fsync(dir_fd) == 0;
            if (dir_fd >= 0) close(dir_fd);
        }
        synced = seconds_since(start);
        if (!ok) {
            std::perror(sync_path.c_str());
            return 2;
        }
    }
    if (sync_path.empty()) {
        std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
    } else {
        std::printf("%.6f %ld %.6f\n", seconds, usage.ru_maxrss, synced);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
