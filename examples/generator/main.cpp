// nodegen: writes the outside products' files of a sample node, and reads entries back.
//
//   nodegen <product> <dir> [--records N] [options of the product]
//   nodegen show <product> <dir or file> <address> [<address> ...]
//
// The files hold the points 2:2448/1000.1 to .N of the node 2:2448/1000; the first one is
// the default point that the companions copy for a new point. "show" reads any
// installation's file.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "products.h"

namespace nodegen {
namespace {

using WriteFn = bool (*)(const std::string&, const Options&, std::string*);
using ShowFn = bool (*)(const std::string&, const std::vector<Address>&, Entries*, std::string*);

// One row per product that the command line knows. write() and show() go through the two function
// pointers, so a new product needs a row in kProducts and its two functions, but no branch in
// either.
struct Product {
    const char* name;
    const char* files;        // the file that "show" reads first, also its title
    const char* description;  // for the usage text
    WriteFn write;
    ShowFn show;
    std::uint32_t max_records;  // what the file's own counts can hold
    unsigned options;           // the options beyond --records it takes
};

enum : unsigned { kRecordSize = 1, kFastEchoTables = 2, kGroups = 4 };

// The max_records values become the upper limit of --records. 65528 is the largest multiple of 8
// that fits 16 bits; the 32767 of filescan158 goes with that revision's signed counts, where
// 0x8000 and above read as none.
const Product kProducts[] = {
    {"fastecho", "FASTECHO.CFG",
     "FASTECHO.CFG, revision 6 (--record-size, --max-nodes, --max-areas, --areas)", write_fastecho,
     show_fastecho, 65528, kRecordSize | kFastEchoTables},
    {"filescan158", "FILESCAN.CFG", "FILESCAN.CFG of FileScan 1.58 and filescan.res (--groups)",
     write_filescan158, show_filescan, 32767, kGroups},
    {"filescan160", "FILESCAN.CFG", "FILESCAN.CFG of FileScan 1.60 and filescan.res (--groups)",
     write_filescan160, show_filescan, 65535, kGroups},
    {"fmail", "FMAIL.NOD", "FMAIL.NOD with 256-byte records (--record-size 192 for older releases)",
     write_fmail, show_fmail, 65535, kRecordSize},
    {"frontdoor", "PASSWORD.FD", "PASSWORD.FD", write_frontdoor, show_frontdoor, 1000000, 0},
    {"imail", "NODES.DAT", "IMAIL.CFG and NODES.DAT", write_imail, show_imail, 1000000, 0},
    {"allfix", "NODEFILE.FIX", "NODEFILE.FIX and NODEFILE.IDX", write_allfix, show_allfix, 65535,
     0},
    {"registry", "QUILDAR.TXT", "QUILDAR.TXT holding the numbers 1 to N", write_registry,
     show_registry, 65535, 0},
};

// The sample node: every product in the folder where the sample's scripts look for it.
struct SamplePart {
    const char* product;
    const char* folder;
};
// Written in this order by write(), which uses the result of find_product() without a test, so
// each name here must also stand in kProducts.
const SamplePart kSample[] = {{"fastecho", "fastecho"}, {"filescan160", "filescan"},
                              {"fmail", "fmail"},       {"frontdoor", "fd"},
                              {"imail", "imail"},       {"allfix", "allfix"}};

// Returns a pointer into the constant table, or nullptr for an unknown name. "sample" has no row
// and gives nullptr too, so write() tests for it first.
const Product* find_product(std::string_view name) {
    // "filescan" reads either revision
    if (name == "filescan") name = "filescan160";
    for (const Product& p : kProducts)
        if (name == p.name) return &p;
    return nullptr;
}

// A bad command line: the problem and where the usage is.
int refuse(const std::string& problem) {
    std::fprintf(stderr, "nodegen: %s (nodegen --help shows the usage)\n", problem.c_str());
    return 2;
}

void usage() {
    std::string text =
        "usage: nodegen <product> <dir> [--records N] [options of the product]\n"
        "       nodegen show <product> <dir or file> <address> [<address> ...]\n"
        "\n"
        "Writes the product's files into <dir> (created when missing) for the node\n"
        "2:2448/1000 with the points .1 to .N (N = --records, default 4); the first point is\n"
        "the default entry that the companions copy. \"show\" prints the entries with the\n"
        "given addresses (zone:net/node[.point]) side by side, passwords masked, from the\n"
        "product's file in <dir> or the file named; names are shown in the console's\n"
        "character set.\n"
        "\n"
        "products:\n";
    for (const Product& p : kProducts) {
        std::string name = p.name;
        // Pads the name to 13 columns so that the descriptions line up. resize() would also cut a
        // longer name; the longest in the table has 11 characters.
        name.resize(13, ' ');
        text += "  " + name + p.description + "\n";
    }
    text +=
        "  sample       all of them, each in its folder: fastecho/ filescan/ (1.60) fmail/\n"
        "               fd/ imail/ allfix/, and QUILDAR.TXT when there is none\n"
        "\n"
        "options: fastecho: --max-areas A (a multiple of 8, default 1024; a node record is\n"
        "         95 + A/8 bytes) or --record-size S (95 to 8286, A = (S - 95) x 8),\n"
        "         --max-nodes M (a multiple of 8, at least N; default room for 64 more),\n"
        "         --areas K (area records, default 8, at most A)\n"
        "         fmail: --record-size S (192 to 65535, default 256)\n"
        "         filescan158, filescan160: --groups G (file area groups, default 2)\n"
        "         --name=value works too.\n"
        "exit codes: 0 done; 1 show: an address is not in the file; 2 bad command line;\n"
        "            3 a file cannot be written or read.\n";
    std::fputs(text.c_str(), stdout);
}

// Takes plain decimal digits only: from_chars accepts no sign for an unsigned type and skips no
// blanks, and the end test refuses trailing text such as "12x". Empty text and values beyond 64
// bits set ec. max itself is allowed, and *value is left alone on failure.
bool parse_number(std::string_view text, std::uint64_t max, std::uint64_t* value) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v > max) return false;
    *value = v;
    return true;
}

// The options behind <product> <dir>; false with the problem.
bool parse_options(const std::vector<std::string>& args, std::size_t from, bool sample,
                   const Product* product, Options* o, std::string* problem) {
    for (std::size_t k = from; k < args.size(); ++k) {
        std::string name = args[k];
        std::string value;
        // --records=5 splits at the first '=' into --records and 5. Without one, the next argument
        // is taken as the value whatever it looks like, and the extra ++k keeps the loop from
        // reading it as an option.
        const std::size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (k + 1 < args.size()) {
            value = args[++k];
        } else {
            *problem = "option " + name + " needs a value";
            return false;
        }
        // The branches only note what is wrong; the two tests behind them report it. Values are
        // stored before those tests, so after a false return *o may hold a refused value and must
        // not be used.
        std::uint64_t v = 0;
        bool applies = true;
        bool good = true;
        // product is null for the sample, so its limits are fixed here: 65528 is the lowest
        // max_records among the sample's parts, and ~0u turns on every option bit.
        const std::uint32_t max_records = sample ? 65528 : product->max_records;
        const unsigned takes = sample ? ~0u : product->options;
        const bool fastecho = sample || std::string_view(product->name) == "fastecho";
        if (name == "--records") {
            good = parse_number(value, max_records, &v) && v >= 1;
            o->records = static_cast<std::uint32_t>(v);
        } else if (name == "--record-size") {
            applies = takes & kRecordSize;
            // FastEcho's record is 95 bytes and a bitmap of MaxAreas bits (16 bits of them)
            const std::uint64_t least = fastecho ? 95 : 192;
            // FastEcho's upper limit follows from the largest MaxAreas: 95 + 65528 / 8 = 8286. The
            // sample uses FastEcho's range as well.
            good = parse_number(value, sample || fastecho ? 8286 : 65535, &v) && v >= least;
            o->record_size = static_cast<std::uint32_t>(v);
        } else if (name == "--max-nodes" || name == "--max-areas") {
            applies = takes & kFastEchoTables;
            good = parse_number(value, 65528, &v) && v % 8 == 0;
            (name == "--max-nodes" ? o->max_nodes : o->max_areas) = static_cast<std::uint32_t>(v);
        } else if (name == "--areas") {
            applies = takes & kFastEchoTables;
            good = parse_number(value, 65528, &v);
            o->areas = static_cast<std::uint32_t>(v);
        } else if (name == "--groups") {
            applies = takes & kGroups;
            good = parse_number(value, 32767, &v);
            o->groups = static_cast<std::uint32_t>(v);
        } else {
            *problem = "unknown option " + name;
            return false;
        }
        // Tested before the value, so a foreign option is reported as such even when its value is
        // bad too. product may be read here because the sample, where it is null, accepts every
        // option bit.
        if (!applies) {
            *problem = "option " + name + " does not apply to " + product->name;
            return false;
        }
        if (!good) {
            *problem = "bad value for " + name + ": " + value;
            if (name == "--records") *problem += " (1 to " + std::to_string(max_records) + ")";
            if (name == "--max-nodes" || name == "--max-areas") *problem += " (a multiple of 8)";
            return false;
        }
    }
    // FastEcho's tables must hold what the file carries
    const bool fastecho = sample || std::string_view(product->name) == "fastecho";
    // These tests wait until all options are read, since they may come in any order. With both
    // sizes given, --max-areas 1024 agrees only with --record-size 223, which is 95 + 128.
    if (fastecho && o->record_size && o->max_areas && *o->record_size != 95 + *o->max_areas / 8) {
        *problem = "--record-size and --max-areas disagree (a node record is 95 + MaxAreas/8)";
        return false;
    }
    if (fastecho && fastecho_max_nodes(*o) < o->records) {
        *problem = "--max-nodes " + std::to_string(fastecho_max_nodes(*o)) + " is below the " +
                   std::to_string(o->records) + " records";
        return false;
    }
    // The default of 8 areas counts as well: --record-size 95 leaves no bitmap, so it passes only
    // together with --areas 0.
    if (fastecho && fastecho_max_areas(*o) < o->areas) {
        *problem = "--max-areas " + std::to_string(fastecho_max_areas(*o)) + " is below the " +
                   std::to_string(o->areas) + " areas";
        return false;
    }
    return true;
}

bool make_dir(const std::string& dir) {
    std::error_code ec;
    // An existing folder is no error: create_directories() then returns false but leaves ec clear,
    // which is why ec decides and not the return value.
    std::filesystem::create_directories(dir, ec);
    if (ec)
        std::fprintf(stderr, "nodegen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return !ec;
}

// Covers a single product and the sample, and returns the exit code. The command line is checked
// in full before the first folder is made, so a refused one leaves nothing on disk. args must not
// be empty, which main() sees to.
int write(const std::vector<std::string>& args) {
    const bool sample = args[0] == "sample";
    const Product* product = sample ? nullptr : find_product(args[0]);
    // find_product() takes this short name for reading, where the file tells its revision; a
    // writer has to be told which one to produce.
    if (args[0] == "filescan") return refuse("filescan158 or filescan160?");
    if (!sample && product == nullptr) return refuse("unknown product " + args[0]);
    if (args.size() < 2) return refuse("no folder given");
    Options o;
    std::string problem;
    if (!parse_options(args, 2, sample, product, &o, &problem)) return refuse(problem);

    const std::string& dir = args[1];
    std::string error;
    if (!sample) {
        if (!make_dir(dir)) return 3;
        if (!product->write(dir, o, &error)) {
            std::fprintf(stderr, "nodegen: %s\n", error.c_str());
            return 3;
        }
        return 0;
    }
    // Stops at the first failure; what the earlier parts wrote stays in place.
    for (const SamplePart& part : kSample) {
        const std::string folder = in_dir(dir, part.folder);
        if (!make_dir(folder)) return 3;
        // --record-size is FastEcho's there; FMail keeps its own 256-byte records
        Options own = o;
        if (std::string_view(part.product) == "fmail") own.record_size.reset();
        if (!find_product(part.product)->write(folder, own, &error)) {
            std::fprintf(stderr, "nodegen: %s\n", error.c_str());
            return 3;
        }
    }
    // a sample node keeps its own registry, with the names its operator wrote into it
    std::error_code ec;
    if (!std::filesystem::exists(in_dir(dir, "QUILDAR.TXT"), ec) &&
        !write_registry(dir, o, &error)) {
        std::fprintf(stderr, "nodegen: %s\n", error.c_str());
        return 3;
    }
    return 0;
}

int show(const std::vector<std::string>& args) {
    if (args.size() < 4) return refuse("show needs a product, a folder and an address");
    const Product* product = find_product(args[1]);
    if (product == nullptr) return refuse("unknown product " + args[1]);
    std::vector<Address> wanted;
    for (std::size_t k = 3; k < args.size(); ++k) {
        auto a = parse_address(args[k]);
        if (!a) return refuse("not an address: " + args[k] + " (zone:net/node.point)");
        wanted.push_back(*a);
    }
    // found runs parallel to wanted: slot k answers wanted[k], and stays empty when the file has
    // no such entry.
    Entries found;
    std::string error;
    if (!product->show(args[2], wanted, &found, &error)) {
        std::fprintf(stderr, "nodegen: %s\n", error.c_str());
        return 3;
    }
    // One missing address is enough for exit code 1, though the others are still printed.
    return print_entries(product->files, wanted, found) ? 0 : 1;
}

}  // namespace
}  // namespace nodegen

int main(int argc, char** argv) {
    platform::init_locale();  // "show" writes the products' names in the console's characters
    std::vector<std::string> args(argv + 1, argv + argc);
    // The empty test comes first because args[0] needs an element. A bare call shows the usage as
    // well but ends with 2, since it names no command.
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        nodegen::usage();
        return args.empty() ? 2 : 0;
    }
    return args[0] == "show" ? nodegen::show(args) : nodegen::write(args);
}
