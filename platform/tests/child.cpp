// A small program that the Windows platform tests start: it writes the arguments it was
// given (through the platform layer, as the programs read theirs), the variable EXTRA and
// its own name to child.out in its current folder and to standard output, and ends with
// the code given as "exit:N".
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/file.h"

int main(int argc, char** argv) {
    platform::init_locale();
    const std::vector<std::string> args = platform::arguments(argc, argv);
    std::string text;
    int code = 0;
    for (const auto& a : args) {
        text += "[" + a + "]";
        if (a.rfind("exit:", 0) == 0) code = std::atoi(a.c_str() + 5);
    }
    text += " EXTRA=" + platform::get_env("EXTRA").value_or("-");
    text += " self=" + platform::from_edge(argc > 0 ? argv[0] : "");
    platform::File f;
    if (platform::File::open("child.out",
                             platform::kWrite | platform::kCreate | platform::kTruncate, &f)
            .ok())
        f.write(text);
    platform::write_out(text + "\n");
    platform::flush_console();
    return code;
}
