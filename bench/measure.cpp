// Runs a command once and prints its wall time in seconds and its peak resident memory in
// KiB: "measure [-C dir] [-o file] [-d] [-s file [-a text] [-r target [-b backup]]]... --
// program args...".
//
//   -C dir   the command runs in dir
//   -o file  the command's standard output and standard error go to file, so they never
//            mix with the result line; its standard input is /dev/null
//   -s file  after the command, file (relative to -C) is forced to disk with fsync, as the
//            programs do with the files they write; a third number is then printed: the
//            time up to the end of the last such step
//   -a text  with -s: text is appended to the file before the fsync
//   -r name  with -s: after the fsync the file is renamed over name (relative to -C) and
//            name's folder is synced, as a file is replaced safely
//   -b name  with -r: before the rename the target is linked to name (relative to -C), so
//            the old file stays as a backup
//
// -s may be given more than once (each with its own -a, -r, -b): the files are made
// durable one after another, in the order given, each one completely (for a job that
// changes two files).
//
// Where it may, measure raises its own scheduling priority (and so the command's) above
// other work on the machine, program and floor alike: a run that waits for a processor
// the others hold says nothing about either.
//
// The exit code is the command's (2 when measure itself fails).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// One file made durable after the command, as a program that loses nothing must.
struct Step {
    std::string file;
    const char* append = nullptr;
    std::string replace;
    std::string backup;
};

bool sync_folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

bool make_durable(const Step& step) {
    int fd = open(step.file.c_str(), (step.append != nullptr ? O_WRONLY | O_APPEND : O_RDONLY));
    bool ok = fd >= 0;
    if (ok && step.append != nullptr) ok = write_all(fd, step.append, std::strlen(step.append));
    if (ok) ok = fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (ok && !step.backup.empty()) ok = link(step.replace.c_str(), step.backup.c_str()) == 0;
    if (ok && !step.replace.empty()) {
        // the folder too, so that the new name survives a crash
        ok = rename(step.file.c_str(), step.replace.c_str()) == 0 && sync_folder_of(step.replace);
    }
    if (!ok) std::perror(step.file.c_str());
    return ok;
}

int usage() {
    std::fprintf(stderr,
                 "usage: measure [-C dir] [-o file] [-s file [-a text] [-r target [-b "
                 "backup]]]... -- program args...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    const char* dir = nullptr;
    const char* out = nullptr;
    std::vector<Step> steps;
    auto in_dir = [&dir](const char* name) {
        return name[0] == '/' || dir == nullptr ? std::string(name) : std::string(dir) + "/" + name;
    };
    // the names are completed once -C is known: it may come after them
    std::vector<std::vector<const char*>> raw;  // per step: file, append, replace, backup
    while (i + 1 < argc && argv[i][0] == '-' && argv[i][1] != '\0' && argv[i][2] == '\0' &&
           std::strchr("Cosarb", argv[i][1]) != nullptr) {
        const char* value = argv[i + 1];
        const char option = argv[i][1];
        if (option == 'C') {
            dir = value;
        } else if (option == 'o') {
            out = value;
        } else if (option == 's') {
            raw.push_back({value, nullptr, nullptr, nullptr});
        } else {
            if (raw.empty()) return usage();
            const int at = option == 'a' ? 1 : option == 'r' ? 2 : 3;
            raw.back()[at] = value;
        }
        i += 2;
    }
    if (i < argc && std::strcmp(argv[i], "--") == 0) ++i;
    if (i >= argc) return usage();
    for (const auto& r : raw) {
        if (r[3] != nullptr && r[2] == nullptr) return usage();
        Step step;
        step.file = in_dir(r[0]);
        step.append = r[1];
        if (r[2] != nullptr) step.replace = in_dir(r[2]);
        if (r[3] != nullptr) step.backup = in_dir(r[3]);
        steps.push_back(std::move(step));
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
    // only root may; for everyone else the runs take their chances with the other work
    (void)setpriority(PRIO_PROCESS, 0, -10);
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
    for (const Step& step : steps)
        if (!make_durable(step)) return 2;
    const double synced = seconds_since(start);
    if (steps.empty()) {
        std::printf("%.6f %ld\n", seconds, usage.ru_maxrss);
    } else {
        std::printf("%.6f %ld %.6f\n", seconds, usage.ru_maxrss, synced);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
