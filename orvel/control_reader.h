// The control file reader: sections (tags), KEY=value entries, whole-line comments,
// #include, #pragma EnvVars and ${NAME} references. Every problem is reported with file
// and line number, and the reading goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tq_file.h"

namespace orvel {

// Where an entry was read: the file and its line number (1 for the first line).
struct ControlPos {
    const tqFile* file;
    unsigned long line;
    // The line was longer than the reader takes (as read or once expanded): the value
    // holds its first part only. A handler cuts the value with a warning or refuses it.
    bool cut = false;
    // The line comes from a file reached through #include: messages name the file and the
    // line number, never the line's text (the file may be anything the include named).
    bool included = false;
};

struct TagEntry;

// Called once per valid entry of its section; `on` is the value read as a boolean.
using TagHandler = std::function<void(const TagEntry& tag, const ControlPos& at,
                                      const std::string& key, const std::string& value, bool on)>;

struct TagEntry {
    std::string name;    // with its brackets: "[point.ctl]"
    TagHandler handler;  // none: the section's lines are ignored
};

// Longest line handed to the handlers, before and after expansion.
constexpr std::size_t kControlLineMax = 2047;
// What one read takes in at most: the control file and every file it includes together.
constexpr std::uint64_t kControlReadMax = 1024 * 1024;

// "n...", "0...", "f..." and "?ff..." (as in "off") are off; everything else is on.
bool value_on(std::string_view value);

// Reads `file` (the caller owns the object; it is opened here and closed again). Lines
// before the first section line belong to `initial`, or are ignored when it is null; the
// expansion of ${NAME} starts off with an initial section and on without one.
// Every line is read whole; a line typed in UTF-8 is taken as code page 437 (a character
// that code page cannot hold makes the line refused). Includes take ordinary files only.
// Returns 1 when the file was read to its end, 0 when it is missing, cannot be opened, or
// does not end within kControlReadMax bytes (with what it includes).
int read_control_file(tqFile* file, const std::vector<TagEntry>& tags, const TagHandler& general,
                      const char* initial);

}  // namespace orvel
