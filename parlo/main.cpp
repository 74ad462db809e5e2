#include "platform/console.h"
#include "platform/cp437.h"
#include "run.h"

int main(int argc, char** argv) {
    platform::init_locale();
    int code = parlo::run(platform::arguments(argc, argv));
    platform::reset_colour(platform::Stream::Out);
    platform::flush_console();
    return code;
}
