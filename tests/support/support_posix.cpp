// Running programs and temporary folders on POSIX.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "tests/support/support.h"

extern char** environ;

namespace support {

std::filesystem::path default_bin_dir() {
    return SUITE_BIN_DIR_DEFAULT;
}

RunResult run(const std::filesystem::path& exe, const std::vector<std::string>& args,
              const RunOptions& options) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the spare pipe ends out of the program; if it held the write end of its
    // own input, it would never see the end of it. The copies dup2 makes on 0, 1 and 2 lack the
    // flag and survive.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // A map holds each name once. The locale comes first, then the removals, then options.env, so
    // a later step overrides an earlier one.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string_view::npos)
            env[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
    }
    if (options.c_locale) {
        env["LANG"] = "C";
        env["LC_ALL"] = "C";
    }
    for (const auto& name : options.unset_env) env.erase(name);
    for (const auto& [k, v] : options.env) env[k] = v;
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> cenv;
    // Pointers are taken only once env_strings is complete, since its growth could move the
    // strings.
    for (auto& s : env_strings) cenv.push_back(s.data());
    cenv.push_back(nullptr);

    std::vector<std::string> argv_strings{exe.string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& s : argv_strings) cargv.push_back(s.data());
    cargv.push_back(nullptr);

    // Arguments and environment are ready before the fork, leaving the child only system calls to
    // make.
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // 126 tells a folder that could not be entered from 127, a program that could not be
        // started. _exit skips the parent's exit handlers and buffered output.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    close(in[0]);
    // While the parent held a write end, reading that pipe would never reach its end.
    close(out[1]);
    close(err[1]);

    RunResult result;
    // feed standard input, then read both outputs until they close
    std::size_t fed = 0;
    int in_fd = in[1];
    if (options.stdin_text.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A blocking write of a long input could stall here while the program waits for its output
        // to be read.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    bool out_open = true, err_open = true, killed = false;
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out[0], POLLIN, 0};
        if (err_open) fds[n++] = {err[0], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        // Wakes at least every 200 ms, so the deadline is noticed even when the program is silent.
        int r = poll(fds, static_cast<nfds_t>(n), 200);
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            // The loop goes on after the kill to collect what is still in the pipes; the exit code
            // then becomes 128 + 9 = 137.
            kill(pid, SIGKILL);
            killed = true;
        }
        if (r <= 0) continue;
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                // A pipe may take only part of the text; `fed` marks where the next write resumes,
                // and closing after the last byte gives the program its end of input.
                ssize_t w =
                    write(in_fd, options.stdin_text.data() + fed, options.stdin_text.size() - fed);
                if (w > 0) fed += static_cast<std::size_t>(w);
                if (w < 0 || fed == options.stdin_text.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            // A closed pipe also wakes poll, and the read then returns 0.
            if (got <= 0) {
                close(fds[i].fd);
                (fds[i].fd == out[0] ? out_open : err_open) = false;
            } else {
                (fds[i].fd == out[0] ? result.out : result.err)
                    .append(buf, static_cast<std::size_t>(got));
            }
        }
    }
    // Still open when the program closed both outputs before taking all its input.
    if (in_fd >= 0) close(in_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);
    return result;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/suite-test-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // make everything removable again (tests take rights away to provoke failures)
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A folder gets its rights before the iterator moves on into it. Links are passed over,
        // because permissions() would follow them and change a folder outside this tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The walk yields only what lies inside path_, so the folder itself is handled separately.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

}  // namespace support
