// What both systems' consoles share: the two streams by name, and flushing them.
#include "platform/console.h"

#include <cstdio>

namespace platform {

void write_out(std::string_view cp437) {
    write(Stream::Out, cp437);
}
void write_err(std::string_view cp437) {
    write(Stream::Err, cp437);
}

void flush_console() {
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace platform
