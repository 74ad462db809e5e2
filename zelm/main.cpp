/*
 * Connects the process to zelm::run, handing it the arguments, a console writer and two
 * environment values, then flushes the console before returning its code.
 */
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "run.h"

int main(int argc, char** argv) {
    platform::init_locale();
    int code = zelm::run(
        platform::arguments(argc, argv), [](std::string_view text) { platform::write_out(text); },
        platform::get_env("QUILDAR_DRYRUN").value_or(""),
        platform::get_env("QUILDAR_IDEMPOTENT").value_or(""));
    platform::flush_console();
    return code;
}
