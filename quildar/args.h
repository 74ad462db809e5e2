// The command line: the log name, which is looked for first, and then every argument
// from left to right, each logged as it is taken.
#pragma once

#include <string>
#include <vector>

#include "log.h"
#include "settings.h"
#include "store.h"

namespace quildar {

inline constexpr std::size_t kLogNameLimit = 254;

// The value of the first argument that begins with "-l:" (any case), or the default.
std::string log_name_from(const std::vector<std::string>& args, const std::string& fallback);

void handle_arguments(const std::vector<std::string>& args, Settings& settings, Store& store,
                      Log& log);

// A password as the log may show it: one asterisk per character.
std::string masked(std::string_view secret);

}  // namespace quildar
