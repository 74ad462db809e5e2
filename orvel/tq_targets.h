// The message targets: the file objects that ORVEL's messages go to. The normal channel
// writes to every enabled target; the error channel puts standard error in front first.
#pragma once

#include "tq_file.h"

// The format checks follow the C library the messages are formatted with: on Windows
// mingw-w64's own printf family (the C++ library selects it), which knows %zu and %llu
// as glibc does, unlike the Microsoft runtime that g++ would check against by default.
#ifdef __MINGW32__
#define ORVEL_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define ORVEL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

namespace orvel {

// Creates the objects for standard output and standard error (once) and puts standard
// output into the list.
void console_init();
tqFile* console_out();
tqFile* console_err();

void targets_add(tqFile* target);  // to the front
void targets_remove(tqFile* target);
bool targets_enable(tqFile* target, bool on);  // returns the previous flag
void targets_remove_all();

// Messages longer than 2048 bytes are cut to 2048 bytes.
void print(const char* format, ...) ORVEL_PRINTF(1, 2);
void print_error(const char* format, ...) ORVEL_PRINTF(1, 2);

// printf into a std::string, without a length limit.
std::string text_format(const char* format, ...) ORVEL_PRINTF(1, 2);

}  // namespace orvel
