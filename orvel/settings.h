// ORVEL's settings and the two handlers that fill them from the control files.
#pragma once

#include <string>
#include <vector>

#include "control_reader.h"
#include "node_address.h"

namespace orvel {

struct Settings {
    // A full path ending in a separator; the current directory until FMailDir says else.
    std::string fmail_dir = tqFileName(".", true).full();
    NodeAddress default_point;
    bool default_from_command_line = false;  // -d given: DefaultPoint entries are ignored
    NodeAddress new_point;
    std::string point_name;
    std::string password;  // a to z already in upper case
};

// FMailDir values of this length or longer are refused.
constexpr std::size_t kFMailDirMax = 115;

// [General]: FMailDir and DefaultPoint.
TagHandler general_handler(Settings& settings);
// The tag table: [point.ctl] with POINTNAME, POINTNUMBER, POINTAKA and PASSWORD.
std::vector<TagEntry> point_tags(Settings& settings);

}  // namespace orvel
