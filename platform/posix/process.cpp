/*
 * Finds a program, runs it with extra environment variables and waits for its end. Arguments and
 * extra values are turned from CP437 to the outside encoding, while inherited variables pass
 * through unchanged. The result is the exit code, or -1 when the program cannot be found, started
 * or waited for.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/system.h"

extern char** environ;

namespace platform {
namespace {

bool executable(const std::string& native) {
    // The type is checked as well because X_OK also succeeds on a folder that may be entered.
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(native.c_str(), X_OK) == 0;
}

}  // namespace

std::string sys::search_program(const std::string& name) {
    bool with_dir = name.find_first_of("/\\") != std::string::npos;
    // A name with a separator is tried as it stands and never looked up in PATH.
    if (with_dir) {
        std::string p = resolve(name);
        return executable(p) ? p : std::string();
    }
    std::string p = resolve(name);  // the current directory first
    if (executable(p)) return p;
    std::string path = get_env("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find(':', pos);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(pos, end - pos);
        pos = end + 1;
        // An empty entry means the current directory. The <= in the loop lets a trailing ":" count
        // as one: "/bin:" gives "/bin" and then ".".
        p = resolve(join_path(dir.empty() ? "." : dir, name));
        if (executable(p)) return p;
    }
    return {};
}

std::string command_interpreter() {
    auto comspec = get_env("COMSPEC");
    return comspec && !comspec->empty() ? *comspec : std::string("/bin/sh");
}

int run_program(const std::vector<std::string>& argv, const EnvList& extra_env) {
    if (argv.empty()) return -1;
    std::string path = find_program(argv[0]);
    if (path.empty()) return -1;

    std::vector<std::string> args;
    for (const auto& a : argv) args.push_back(to_edge(a));
    std::vector<char*> cargs;
    // The pointers lead into args, so args must be complete first; a later push_back could move
    // the strings. env and cenv below follow the same order.
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);

    // the environment: ours, with the extra variables added or replaced
    std::map<std::string, std::string> extra;
    // When a variable is given twice, the later value wins.
    for (const auto& [k, v] : extra_env) extra[k] = to_edge(v);
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        std::string key(entry.substr(0, entry.find('=')));
        // Inherited entries with a replaced name are left out, so the child sees each extra
        // variable once.
        if (extra.count(key) == 0) env.emplace_back(entry);
    }
    for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    // Our buffered output must go out first, or it would appear behind the child's.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, cargs.data(), cenv.data()) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal may interrupt the wait while the child still runs, so only other errors give
        // up.
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shell convention: a child ended by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int run_command_line(const std::string& line, const EnvList& extra_env) {
    // The line stays one argument, so splitting and quoting are left to the interpreter.
    return run_program({command_interpreter(), "-c", line}, extra_env);
}

}  // namespace platform
