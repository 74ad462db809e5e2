// BRENNICK: adds a link to FileScan's configuration, using an existing link as template.
#include "platform/cp437.h"
#include "run.h"

int main(int argc, char** argv) {
    platform::init_locale();
    return brennick::run(platform::arguments(argc, argv));
}
