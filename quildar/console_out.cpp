/*
 * Writes console text and remembers whether it ended in a line end, so that end_line adds one only
 * where needed.
 */
#include "console_out.h"

#include "platform/console.h"

namespace quildar {
namespace {

bool at_line_start = true;

}  // namespace

void say(std::string_view cp437) {
    if (cp437.empty()) return;
    platform::write_out(cp437);
    at_line_start = cp437.back() == '\n';
}

void end_line() {
    if (!at_line_start) say("\n");
    platform::flush_console();
}

}  // namespace quildar
