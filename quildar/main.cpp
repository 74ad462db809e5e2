// QUILDAR: gives a new point its number and passwords and runs the autoconfiguration.
#include "platform/console.h"
#include "platform/cp437.h"
#include "run.h"

int main(int argc, char** argv) {
    platform::init_locale();
    int code = quildar::run(platform::arguments(argc, argv));
    platform::flush_console();
    return code;
}
