// Starting programs on Windows: CreateProcessW with a command line built so that the
// program's C runtime hands every argument over whole; the command interpreter's "/c"
// line is passed as it stands, which is how such an interpreter reads its line.
#include "platform/process.h"

#include <climits>
#include <cstdio>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/win32/win32.h"

namespace platform {
namespace {

bool is_program_file(const std::string& native) {
    const DWORD a = GetFileAttributesW(win32::wide(native).c_str());
    return a != INVALID_FILE_ATTRIBUTES &&
           (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool has_extension(std::string_view name) {
    const std::string base = base_part(name);
    return base.find('.') != std::string::npos;
}

// `name` as it stands, and a name without an extension also with ".COM", then ".EXE"
// (the order of the old command interpreters).
std::string try_here(const std::string& name) {
    std::string p = resolve(name);
    if (is_program_file(p)) return p;
    if (has_extension(name)) return {};
    for (const char* ext : {".COM", ".EXE"}) {
        p = resolve(name + ext);
        if (is_program_file(p)) return p;
    }
    return {};
}

bool same_file_name(const std::string& a, const std::string& b) {
    const std::wstring wa = win32::wide(a), wb = win32::wide(b);
    return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

// Our environment with `extra` added or replaced (names in any case are one variable).
std::wstring environment_block(const EnvList& extra) {
    std::wstring block;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* e = env; e != nullptr && *e != L'\0'; e += wcslen(e) + 1) {
        std::wstring entry(e);
        // the drive entries ("=C:=C:\...") start with "="; their name ends at the next one
        const std::size_t eq = entry.find(L'=', 1);
        const std::wstring key = entry.substr(0, eq);
        bool replaced = false;
        for (const auto& [k, v] : extra) {
            const std::wstring wk = win32::wide_from_cp437(k);
            replaced =
                replaced || CompareStringOrdinal(wk.data(), static_cast<int>(wk.size()), key.data(),
                                                 static_cast<int>(key.size()), TRUE) == CSTR_EQUAL;
        }
        if (!replaced) block += entry + L'\0';
    }
    if (env != nullptr) FreeEnvironmentStringsW(env);
    for (const auto& [k, v] : extra) block += win32::wide_from_cp437(k + "=" + v) + L'\0';
    block += L'\0';
    return block;
}

}  // namespace

std::string sys::search_program(const std::string& name) {
    if (name.find_first_of("/\\:") != std::string::npos) return try_here(name);
    std::string p = try_here(name);  // the current folder first
    if (!p.empty()) return p;
    const std::string path = get_env("PATH").value_or("");
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = path.find(';', pos);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(pos, end - pos);
        pos = end + 1;
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        if (dir.empty()) continue;
        p = try_here(join_path(dir, name));
        if (!p.empty()) return p;
    }
    return {};
}

std::string command_interpreter() {
    auto comspec = get_env("COMSPEC");
    if (comspec && !comspec->empty()) return *comspec;
    // where Windows keeps its own interpreter
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "cmd.exe";
    return win32::cp437_from_wide(std::wstring(dir, n) + L"\\cmd.exe");
}

int run_program(const std::vector<std::string>& argv, const EnvList& extra_env) {
    if (argv.empty()) return -1;
    const std::string path = find_program(argv[0]);
    if (path.empty()) return -1;

    std::wstring line;
    win32::append_quoted(line, win32::wide(path));
    const bool interpreter_line = argv.size() >= 2 && ascii_iequals(argv[1], "/c") &&
                                  same_file_name(path, find_program(command_interpreter()));
    for (std::size_t i = 1; i < argv.size(); ++i) {
        line += L' ';
        if (interpreter_line && i >= 2)
            line += win32::wide_from_cp437(argv[i]);
        else
            win32::append_quoted(line, win32::wide_from_cp437(argv[i]));
    }

    std::wstring env;
    if (!extra_env.empty()) env = environment_block(extra_env);

    std::fflush(stdout);
    std::fflush(stderr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(win32::wide(path).c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, env.empty() ? nullptr : env.data(), nullptr,
                        &si, &pi))
        return -1;
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL got = GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    if (!got) return -1;
    // an exception status (a crash) does not fit the 0..255 of a return code
    return code > static_cast<DWORD>(INT_MAX) ? 255 : static_cast<int>(code);
}

int run_command_line(const std::string& line, const EnvList& extra_env) {
    return run_program({command_interpreter(), "/c", line}, extra_env);
}

}  // namespace platform
