/*
 * Hands the arguments and two environment switches to run(), an unset one as "", and returns its
 * exit code.
 */
#include "platform/cp437.h"
#include "platform/env.h"
#include "run.h"

int main(int argc, char** argv) {
    platform::init_locale();
    return tambrook::run(platform::arguments(argc, argv),
                         platform::get_env("QUILDAR_DRYRUN").value_or(""),
                         platform::get_env("QUILDAR_IDEMPOTENT").value_or(""));
}
