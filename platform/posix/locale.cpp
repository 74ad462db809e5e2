// The POSIX edge: the locale tells whether outside texts are UTF-8.
#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "platform/cp437.h"

namespace platform {

void init_locale() {
    std::setlocale(LC_ALL, "");
    const char* cs = nl_langinfo(CODESET);
    set_utf8_locale_for_testing(cs != nullptr &&
                                (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0));
    // only the character type matters to us; numbers and messages stay as in the C locale
    std::setlocale(LC_NUMERIC, "C");
}

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(from_edge(argv[i]));
    return args;
}

std::string program_argument(int argc, char** argv) {
    return argc > 0 ? from_edge(argv[0]) : std::string();
}

std::vector<std::string> typed_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace platform
