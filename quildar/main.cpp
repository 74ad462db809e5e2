// QUILDAR: gives a new point its number and passwords and runs the autoconfiguration.
#include "console_out.h"
#include "platform/cp437.h"
#include "run.h"

int main(int argc, char** argv) {
    platform::init_locale();
    int code = quildar::run(platform::arguments(argc, argv));
    quildar::end_line();  // the shell's prompt never runs into the last line
    return code;
}
