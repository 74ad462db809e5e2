// QUILDAR's point registry QUILDAR.TXT: one line per point number given out, the number at
// the start of the line and the point's name behind it (QUILDAR reads only the number).

#include "fixtures.h"

namespace fixtures::registry {

std::string file(const std::vector<std::pair<unsigned, std::string>>& lines) {
    std::string out;
    for (const auto& [number, text] : lines)
        out += std::to_string(number) + (text.empty() ? "" : " " + text) + "\r\n";
    return out;
}

}  // namespace fixtures::registry
