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

namespace {

// The command line's words from `first` on as UTF-8, from the wide command line (argv holds
// the ANSI code page's bytes, Windows-1252 and the like, which are neither CP437 nor UTF-8);
// argv's bytes where the wide line cannot be split.
std::vector<std::string> typed_words(int argc, char** argv, int first) {
    int n = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wargv == nullptr)
        return std::vector<std::string>(argv + (argc > first ? first : argc), argv + argc);
    std::vector<std::string> words;
    for (int i = first; i < n; ++i) words.push_back(win32::utf8(wargv[i]));
    LocalFree(wargv);
    return words;
}

}  // namespace

std::string program_argument(int argc, char** argv) {
    const std::vector<std::string> words = typed_words(argc, argv, 0);
    return words.empty() ? std::string() : from_edge(words.front());
}

std::vector<std::string> typed_arguments(int argc, char** argv) {
    return typed_words(argc, argv, 1);
}

}  // namespace platform
