/*
 * Initialises the locale first, then returns run's result as exit code.
 */
#include "platform/cp437.h"
#include "run.h"

int main(int argc, char** argv) {
    platform::init_locale();
    return morvane::run(platform::arguments(argc, argv));
}
