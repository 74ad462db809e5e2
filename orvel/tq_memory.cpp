/*
 * Handles a heap that can give no more: a report on standard error, then a stop through
 * fatal_stop(), or a failed request when oom_exit is 0. tq_alloc() gets here after a failed
 * malloc, a plain new through the installed handler, which stops the program in either case.
 */
#include "tq_memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "exit_code.h"
#include "tq_lib.h"
#include "tq_table.h"

namespace orvel {
namespace {

constexpr const char* kDoom = "DOOM! (Damned, Out Of Memory)";

void put_direct(const char* s) {
    for (; *s != '\0'; ++s) std::fputc(*s, stderr);
}

void on_new_failure() {
    out_of_memory(0);
    // a plain allocation cannot be told to give nothing back
    fatal_stop(code(Exit::kOutOfMemory));
}

}  // namespace

int out_of_memory(std::size_t size) {
    static bool inside = false;
    tqLib& lib = tq_lib();
    // A second failure while the report is being printed ends the process at once, without closing
    // files, since another report could fail the same way.
    if (inside) std::_Exit(lib.oom_exit != 0 ? lib.oom_exit : code(Exit::kOutOfMemory));
    inside = true;
    std::fflush(stdout);
    if (size <= 1024) {
        // memory is gone: no formatting, one character at a time
        put_direct(lib.program_name.c_str());
        put_direct(": error: ");
        put_direct(kDoom);
        put_direct("\n");
    } else {
        std::fprintf(stderr, "%s: error: %s needed %zu bytes\n", lib.program_name.c_str(), kDoom,
                     size);
        if (!lib.description.empty()) {
            std::fprintf(stderr, "%s: error desc: %s\n", lib.program_name.c_str(),
                         lib.description.c_str());
            lib.description.clear();
        }
    }
    std::fflush(stderr);
    inside = false;
    if (lib.oom_exit != 0) fatal_stop(lib.oom_exit);
    return 0;
}

void* tq_alloc(std::size_t size) {
    for (;;) {
        // malloc(0) may return null, which would look like exhausted memory.
        void* p = std::malloc(size == 0 ? 1 : size);
        if (p != nullptr) return p;
        if (out_of_memory(size) == 0) return nullptr;
    }
}

void install_memory_handler() {
    std::set_new_handler(on_new_failure);
}

}  // namespace orvel
