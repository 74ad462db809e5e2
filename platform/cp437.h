// Code page 437 at the edges. Inside the programs every text is CP437 bytes; only in a
// UTF-8 locale are arguments, environment values, console output and file names converted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Call once at program start: sets the locale from the environment and notes whether it
// is UTF-8. Without this call no conversion happens.
void init_locale();
bool utf8_locale();
void set_utf8_locale_for_testing(bool on);

// Pure conversions (always available, independent of the locale).
std::string cp437_to_utf8(std::string_view cp437);
// Characters without a CP437 form become '?'; invalid UTF-8 bytes pass as they are.
std::string utf8_to_cp437(std::string_view utf8);

// Text of a control file written by hand. In a UTF-8 locale, a line that is valid UTF-8
// and holds characters beyond ASCII was typed in UTF-8: it is converted to CP437, and a
// character CP437 cannot hold makes the line unusable (nothing is guessed). Any other line
// (ASCII, or CP437 bytes that are not valid UTF-8) is CP437 already and stays as it is.
// Outside a UTF-8 locale nothing is converted.
enum class ControlText { kCp437, kConverted, kUnrepresentable };
ControlText control_text_to_cp437(std::string* line);

// Edge conversions: convert only in a UTF-8 locale, else pass the bytes unchanged.
std::string from_edge(std::string_view text);  // outside -> CP437
std::string to_edge(std::string_view cp437);   // CP437 -> outside

// The program's arguments (argv[1..]) as CP437.
std::vector<std::string> arguments(int argc, char** argv);
// The name the program was started by (argv[0]) as CP437; empty when there is none.
std::string program_argument(int argc, char** argv);
// The program's arguments (argv[1..]) as they were typed, for a program that refuses what
// CP437 cannot hold (control_text_to_cp437) rather than take arguments() with '?' in it:
// the bytes of argv, or where the system hands arguments over in UTF-16, their UTF-8.
std::vector<std::string> typed_arguments(int argc, char** argv);

// A message text written in the source as UTF-8 (e.g. "Passwörter"), turned into CP437.
// Use for literal texts only, never for a string that already holds CP437.
std::string T(std::string_view utf8_literal);

}  // namespace platform
