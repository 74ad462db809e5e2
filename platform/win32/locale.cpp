// The Windows edge: arguments come from the wide command line; outside texts are UTF-16,
// which the layer reaches through UTF-8, so the edge conversions are always on.
#include "platform/win32/win32.h"
// shellapi.h needs windows.h first
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/cp437.h"

namespace platform {

void init_locale() {
    set_utf8_locale_for_testing(true);
    // console bytes go out as the program wrote them (no LF to CR LF), as on POSIX
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> args = typed_arguments(argc, argv);
    for (std::string& arg : args) arg = from_edge(arg);
    return args;
}

std::vector<std::string> typed_arguments(int argc, char** argv) {
    // argv holds the ANSI code page's bytes (Windows-1252 and the like), which are neither
    // CP437 nor UTF-8: the wide command line tells what was typed
    int n = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wargv == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < n; ++i) args.push_back(win32::utf8(wargv[i]));
    LocalFree(wargv);
    return args;
}

}  // namespace platform
