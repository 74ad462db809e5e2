// nodegen's own parts: the sample node's writers (sample.cpp, built on the product-fixture
// library) and the readers of "show" (readers.cpp, show.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.h"
#include "fixtures.h"
#include "points.h"

namespace nodegen {

using namespace fixtures;

struct Options {
    std::uint32_t records = 4;  // entries .1 to .N
    // FMail: bytes of one node record (256 unless given); FastEcho: bytes of one node record,
    // which sets MaxAreas to (size - 95) x 8
    std::optional<std::uint32_t> record_size;
    std::optional<std::uint32_t> max_nodes;  // FastEcho (default: room for 64 more nodes)
    std::optional<std::uint32_t> max_areas;  // FastEcho (default: 1024)
    std::uint32_t areas = 8;                 // FastEcho: area records
    std::uint32_t groups = 2;                // FileScan: number of file area groups
};

// FastEcho's MaxNodes and MaxAreas for these options.
std::uint32_t fastecho_max_nodes(const Options& o);
std::uint32_t fastecho_max_areas(const Options& o);

// An entry read back for "show": labelled values in the order they are shown.
struct Entry {
    std::vector<std::pair<std::string, std::string>> rows;
    void add(std::string label, std::string value) {
        rows.emplace_back(std::move(label), std::move(value));
    }
};

// For each address asked for, its entry, or none when the file holds no entry with it.
using Entries = std::vector<std::optional<Entry>>;

// Writers: the product's files in `dir`. False, with the reason, when a file cannot be written.
bool write_fastecho(const std::string& dir, const Options& o, std::string* error);
bool write_filescan158(const std::string& dir, const Options& o, std::string* error);
bool write_filescan160(const std::string& dir, const Options& o, std::string* error);
bool write_fmail(const std::string& dir, const Options& o, std::string* error);
bool write_frontdoor(const std::string& dir, const Options& o, std::string* error);
bool write_imail(const std::string& dir, const Options& o, std::string* error);
bool write_allfix(const std::string& dir, const Options& o, std::string* error);
bool write_registry(const std::string& dir, const Options& o, std::string* error);

// Readers: the entries with the given addresses. False, with the reason, when the files
// cannot be read or do not hold what their own headers promise.
bool show_fastecho(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                   std::string* error);
bool show_filescan(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                   std::string* error);
bool show_fmail(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                std::string* error);
bool show_frontdoor(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                    std::string* error);
bool show_imail(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                std::string* error);
bool show_allfix(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                 std::string* error);
bool show_registry(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                   std::string* error);

// For a list of `count` records of `size` bytes starting at `first`, each carrying its
// address `address_at` bytes in: the entry describe(k, at, address) of the first record
// with each wanted address (k its index, at its offset), or none.
template <class Describe>
void pick_records(std::string_view b, std::size_t first, std::size_t size, std::size_t count,
                  std::size_t address_at, const std::vector<Address>& wanted, Entries* found,
                  Describe describe) {
    found->assign(wanted.size(), std::nullopt);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = first + k * size;
        const Address a = get_address(b, at + address_at);
        for (std::size_t w = 0; w < wanted.size(); ++w)
            if (!(*found)[w] && a == wanted[w]) (*found)[w] = describe(k, at, a);
    }
}

// "3 of 5": the position of an entry in its list, counted from 1.
std::string position(std::size_t index, std::size_t count);

// Prints the entries side by side under their addresses; false when one was not found.
bool print_entries(const std::string& title, const std::vector<Address>& wanted,
                   const Entries& found);

// Joins a directory and a file name.
std::string in_dir(const std::string& dir, const std::string& name);

// The whole product file `name` in `dir` (or `dir` itself when it names a file), found
// case-blind as a DOS installation shared to Linux has it; false with the reason.
std::string folder_of(const std::string& path);  // "." for a bare name
bool read_product(const std::string& dir, const std::string& name, std::string* bytes,
                  std::string* path, std::string* error);

}  // namespace nodegen
