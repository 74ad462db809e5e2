/*
 * Reads a product's file into memory and prints the entries looked up in it as a table, one column
 * per address. The small path helpers work on text alone, with '/' as the separator; in_dir() also
 * gives the writers their output paths. read_product() hands back the path it settled on along
 * with the bytes or an error, and print_entries() reports through its result whether every entry
 * was there.
 */
#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "products.h"

namespace nodegen {

std::string position(std::size_t index, std::size_t count) {
    return std::to_string(index + 1) + " of " + std::to_string(count);
}

std::string in_dir(const std::string& dir, const std::string& name) {
    // An empty directory means the current one; adding a slash to it would point at the root
    // instead.
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // The root keeps its slash: "/a" gives "/", while "x/a" gives "x" and a bare "a" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool read_product(const std::string& dir, const std::string& name, std::string* bytes,
                  std::string* path, std::string* error) {
    // the names of the command line are the console's; the platform layer takes CP437
    const std::string given = platform::from_edge(dir);
    *path = platform::is_regular_file(given) ? dir : in_dir(dir, name);
    const platform::Status s = platform::read_file(platform::from_edge(*path), bytes);
    if (!s.ok()) {
        *error = "cannot read " + *path + " (" + s.message() + ")";
        return false;
    }
    return true;
}

// found must hold one slot for each address in wanted, in the same order, as both are read by the
// same index.
bool print_entries(const std::string& title, const std::vector<Address>& wanted,
                   const Entries& found) {
    // the labels of all entries, in the order they first appear
    std::vector<std::string> labels;
    for (const auto& entry : found) {
        if (!entry) continue;
        for (const auto& row : entry->rows)
            if (std::find(labels.begin(), labels.end(), row.first) == labels.end())
                labels.push_back(row.first);
    }
    // With no rows at all this one label still makes a line on which "not found" can stand.
    if (labels.empty()) labels.push_back("entry");
    // one column per address: the address on top, then its values; a missing entry says so
    std::vector<std::vector<std::string>> columns;
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        std::vector<std::string> column{to_text(wanted[w])};
        for (std::size_t l = 0; l < labels.size(); ++l) {
            std::string value = l == 0 ? "not found" : "-";
            if (found[w]) {
                value.clear();
                // An entry without this label leaves the cell blank, and if a label occurs twice
                // the last value wins.
                for (const auto& row : found[w]->rows)
                    if (row.first == labels[l]) value = row.second;
            }
            column.push_back(value);
        }
        columns.push_back(std::move(column));
    }

    std::size_t label_width = title.size();
    // The 2 is the indent put before each label below.
    for (const auto& label : labels) label_width = std::max(label_width, label.size() + 2);
    std::string out;
    const std::size_t rows = columns.empty() ? 0 : columns[0].size();
    for (std::size_t r = 0; r < rows; ++r) {
        std::string line = r == 0 ? title : "  " + labels[r - 1];
        line.resize(label_width + 2, ' ');
        for (std::size_t c = 0; c < columns.size(); ++c) {
            std::size_t width = 0;
            for (const auto& value : columns[c]) width = std::max(width, value.size());
            std::string value = columns[c][r];
            if (c + 1 < columns.size()) value.resize(width + 3, ' ');
            line += value;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    // names and texts are the products' CP437: shown in the console's character set
    platform::write_out(out);
    platform::flush_console();
    return std::all_of(found.begin(), found.end(), [](const auto& e) { return e.has_value(); });
}

}  // namespace nodegen
