// Running programs and temporary folders on Windows (and under wine).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/win32/win32.h"
#include "tests/support/support.h"

namespace support {
namespace {

namespace win32 = platform::win32;

// Folds only a to z, giving run() one map key for environment names that Windows treats as the
// same, such as "Path" and "PATH".
std::wstring upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(c >= L'a' && c <= L'z' ? c - 32 : c);
    return s;
}

// Reads a pipe to its end.
void drain(HANDLE h, std::string* out) {
    // Each read is appended as it arrives. Once the last write handle is closed and the pipe is
    // empty, ReadFile fails and the loop ends.
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out->append(buf, got);
}

// Owns both ends of one pipe, created inheritable so that a child can use them. Closing sets the
// handle to null, so run() can close an end early and the destructor will not close it twice.
struct Pipe {
    HANDLE read = nullptr, write = nullptr;
    Pipe() {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&read, &write, &sa, 0)) throw std::runtime_error("CreatePipe failed");
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    void close_read() {
        if (read) CloseHandle(read);
        read = nullptr;
    }
    void close_write() {
        if (write) CloseHandle(write);
        write = nullptr;
    }
};

}  // namespace

std::filesystem::path default_bin_dir() {
    std::wstring self(MAX_PATH, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(n);
    // Goes up two levels: C:\build\tests\all.exe gives C:\build\bin.
    return std::filesystem::path(self).parent_path().parent_path() / "bin";
}

// Starts the program with three pipes, then feeds its input and collects both outputs on separate
// threads while this thread waits with the timeout. A refused start does not throw: it returns
// exit code 127 with the reason in err.
RunResult run(const std::filesystem::path& exe, const std::vector<std::string>& args,
              const RunOptions& options) {
    // Arguments and environment values are CP437 where the program runs in the C locale
    // (as the POSIX tests hand over bytes), UTF-8 otherwise.
    auto to_wide = [&](const std::string& s) {
        return options.c_locale ? win32::wide_from_cp437(s) : win32::wide(s);
    };

    std::map<std::wstring, std::wstring> env;  // upper-case name -> "Name=value"
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a row of NUL-terminated strings, ended by an empty one.
    for (const wchar_t* e = block; e != nullptr && *e != L'\0'; e += wcslen(e) + 1) {
        std::wstring entry(e);
        // The search for "=" starts at index 1 because Windows keeps entries such as
        // "=C:=C:\work", whose name itself begins with "=".
        env[upper(entry.substr(0, entry.find(L'=', 1)))] = entry;
    }
    if (block) FreeEnvironmentStringsW(block);
    auto set = [&](const std::string& k, const std::string& v) {
        std::wstring wk = to_wide(k);
        env[upper(wk)] = wk + L"=" + to_wide(v);
    };
    if (options.c_locale) {
        set("LANG", "C");
        set("LC_ALL", "C");
    }
    // Removal comes before options.env is applied, so a name in both lists ends up set. It can
    // also take out the LANG and LC_ALL set above.
    for (const auto& name : options.unset_env) env.erase(upper(to_wide(name)));
    for (const auto& [k, v] : options.env) set(k, v);
    std::wstring env_block;
    // The map hands out entries sorted by upper-case name, the order Windows documents for an
    // environment block. Each entry gets its own NUL, and one more ends the block.
    for (const auto& [k, entry] : env) env_block += entry + L'\0';
    env_block += L'\0';

    std::wstring line;
    win32::append_quoted(line, exe.wstring());
    for (const auto& a : args) {
        line += L' ';
        win32::append_quoted(line, to_wide(a));
    }

    Pipe in, out, err;
    // The ends kept here must not reach the child. With its own copy of in.write it would hold its
    // standard input open and never see the end of it.
    SetHandleInformation(in.write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out.read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err.read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.read;
    si.hStdOutput = out.write;
    si.hStdError = err.write;
    PROCESS_INFORMATION pi{};
    const std::wstring cwd = options.cwd.empty() ? std::wstring() : options.cwd.wstring();
    // under wine, with four test programs starting runs side by side, one start in some
    // thousands has been refused; a refused start is asked again a few times before the run
    // counts as not started, but a program or folder that is not there is refused at once
    bool started = false;
    DWORD start_error = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The waits are 200, 400, 800 and 1600 ms, so five refused starts take about three
        // seconds.
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
        // CreateProcessW may modify the command line, so it gets the writable buffer of line.
        if (CreateProcessW(exe.wstring().c_str(), line.data(), nullptr, nullptr, TRUE,
                           CREATE_UNICODE_ENVIRONMENT, env_block.data(),
                           cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
            started = true;
            break;
        }
        start_error = GetLastError();
        if (start_error == ERROR_FILE_NOT_FOUND || start_error == ERROR_PATH_NOT_FOUND ||
            start_error == ERROR_DIRECTORY)
            break;
    }
    if (!started) {
        RunResult failed;
        failed.exit_code = 127;
        failed.err =
            "cannot start " + exe.string() + " (error " + std::to_string(start_error) + ")";
        return failed;
    }
    CloseHandle(pi.hThread);
    // The child has its own copies by now. An out.write or err.write left open here would keep
    // drain() waiting forever, and an open in.read would keep the feeder from noticing that the
    // child is gone.
    in.close_read();
    out.close_write();
    err.close_write();

    RunResult result;
    std::thread out_reader(drain, out.read, &result.out);
    std::thread err_reader(drain, err.read, &result.err);
    // Feeding needs its own thread because a pipe holds only a limited amount: a child that does
    // not read would block the write, and the timeout below would never be reached.
    std::thread feeder([&] {
        const std::string& text = options.stdin_text;
        std::size_t fed = 0;
        while (fed < text.size()) {
            DWORD w = 0;
            // A write fails when the child ends without reading all its input. The rest is dropped
            // and the run still counts.
            if (!WriteFile(in.write, text.data() + fed, static_cast<DWORD>(text.size() - fed), &w,
                           nullptr))
                break;
            fed += w;
        }
        // This close is what tells the child that its input has ended.
        in.close_write();
    });
    const DWORD limit = static_cast<DWORD>(options.timeout_seconds) * 1000;
    bool killed = false;
    if (WaitForSingleObject(pi.hProcess, limit) == WAIT_TIMEOUT) {
        TerminateProcess(pi.hProcess, 128 + 9);  // as a process killed on POSIX
        killed = true;
        // TerminateProcess returns before the process is really gone, so its end is awaited here.
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    // The threads write into result and use the pipe handles, so all three must finish before
    // result is returned and the pipes are destroyed.
    feeder.join();
    out_reader.join();
    err_reader.join();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    result.exit_code = killed ? 128 + 9 : static_cast<int>(code);
    return result;
}

TempDir::TempDir() {
    // TMPDIR is pinned to its drive now, before a test changes the current folder
    std::filesystem::path base;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp)
        base = std::filesystem::absolute(tmp);
    else
        base = std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "suite-test-";
        for (int i = 0; i < 6; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[rd() % 36];
        std::filesystem::path p = base / name;
        // CreateDirectoryW fails on a name that exists, so success means that this object made the
        // folder. Any failure leads to another random name, up to 100 times.
        if (CreateDirectoryW(p.wstring().c_str(), nullptr)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempDir::~TempDir() {
    // Errors go into ec because a destructor must not throw; a folder that cannot be removed stays
    // behind silently.
    std::error_code ec;
    // read-only files would refuse the removal (tests make files read-only on purpose)
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::wstring w = it->path().wstring();
        const DWORD a = GetFileAttributesW(w.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    }
    std::filesystem::remove_all(path_, ec);
}

}  // namespace support
