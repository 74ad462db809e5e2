#include "markers.h"

#include "text.h"

namespace quildar {

SplitLine split_line(std::string_view line) {
    if (line.empty() || line.back() != '\n') return {line, {}};
    std::size_t cut = line.size() - 1;
    if (cut > 0 && line[cut - 1] == '\r') --cut;
    return {line.substr(0, cut), line.substr(cut)};
}

bool is_marker_line(std::string_view text, std::string_view marker) {
    return istarts_with(text, marker);
}

std::string at_marker(WriteKind kind, const SplitLine& line, std::string_view marker,
                      std::string_view text, std::string_view file_end) {
    const std::string_view own_end = line.end.empty() ? file_end : line.end;
    std::string out;
    out.reserve(line.text.size() + text.size() + 2 * file_end.size());
    switch (kind) {
        case WriteKind::Before:
            // the marker line keeps its bytes, a missing line end included
            out.append(text).append(file_end).append(line.text).append(line.end);
            break;
        case WriteKind::After:
            out.append(line.text).append(own_end).append(text).append(file_end);
            break;
        case WriteKind::EndOfLine:
            out.append(line.text).append(text).append(own_end);
            break;
        case WriteKind::BehindMarker:
            out.append(line.text.substr(0, marker.size()))
                .append(text)
                .append(line.text.substr(marker.size()))
                .append(own_end);
            break;
    }
    return out;
}

}  // namespace quildar
