// Values found in searched files (outside values) are data. They are request files that
// anybody could have sent, so they may never become shell syntax in a started command
// line, nor lead a file name into another directory.
#pragma once

#include <string>

#include "expand.h"
#include "platform/process.h"

namespace quildar {

// True when outside bytes of a file name would add a directory part: a "/" or "\", or a
// ".." component.
bool outside_adds_directory(const Marked& name);

// A command line for a POSIX shell. Every run of outside bytes is handed over in an
// environment variable of its own (QUILDAR_DATA1, QUILDAR_DATA2, ...) and the line holds
// only a reference to it, quoted for the place where it stands: the shell expands the
// reference but never reads the value as syntax.
struct ShellLine {
    std::string line;
    platform::EnvList env;
};
ShellLine shell_line(const Marked& command);

}  // namespace quildar
