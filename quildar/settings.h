// The settings of one run, made at start from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quildar {

struct Settings {
    std::string script_name = "quildar.cfg";
    std::string macro_name = "quildar.mac";
    std::string log_name = "quildar.log";
    std::string std_prefix = "PNT";  // the standard password is this prefix and the number
    bool autoconfig = false;         // -c
    bool macros = false;             // -m
    bool debug = false;              // -scrn
    std::uint32_t remove = 0;        // -del: the number to take out, 0 = none
    std::uint32_t finish = 0;        // -weiter: the number whose road is run again
    bool script_given = false;       // -cfg: named the script
    // -del: or -weiter: with a text that is no number from 1 to 65535 (the option and its
    // text): the run refuses to start
    std::optional<std::string> bad_number;
};

}  // namespace quildar
