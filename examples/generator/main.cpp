// nodegen: writes the outside products' files of a sample node, and reads entries back.
//
//   nodegen <product> <dir> [--records N] [--record-size S] [--extension BYTES] [--groups G]
//   nodegen show <product> <dir> <address> [<address> ...]
//
// The files hold the points 2:2448/1000.1 to .N of the node 2:2448/1000; the first one is
// the default point that the companions copy for a new point.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "products.h"

namespace nodegen {
namespace {

using WriteFn = bool (*)(const std::string&, const Options&, std::string*);
using ShowFn = bool (*)(const std::string&, const std::vector<Address>&, Entries*, std::string*);

struct Product {
    const char* name;
    const char* files;        // the file that "show" reads first, also its title
    const char* description;  // for the usage text
    WriteFn write;
    ShowFn show;
    std::uint32_t max_records;  // what the file's own counts can hold
    bool record_options;        // takes --record-size and --extension
    bool group_option;          // takes --groups
};

const Product kProducts[] = {
    {"fastecho", "FASTECHO.CFG", "FASTECHO.CFG, revision 6 (--record-size, --extension)",
     write_fastecho, show_fastecho, 65535, true, false},
    {"filescan158", "FILESCAN.CFG", "FILESCAN.CFG of FileScan 1.58 and filescan.res (--groups)",
     write_filescan158, show_filescan, 32767, false, true},
    {"filescan160", "FILESCAN.CFG", "FILESCAN.CFG of FileScan 1.60 and filescan.res (--groups)",
     write_filescan160, show_filescan, 65535, false, true},
    {"fmail", "FMAIL.NOD", "FMAIL.NOD", write_fmail, show_fmail, 65535, false, false},
    {"frontdoor", "PASSWORD.FD", "PASSWORD.FD", write_frontdoor, show_frontdoor, 1000000, false,
     false},
    {"imail", "NODES.DAT", "IMAIL.CFG and NODES.DAT", write_imail, show_imail, 1000000, false,
     false},
    {"allfix", "NODEFILE.FIX", "NODEFILE.FIX and NODEFILE.IDX", write_allfix, show_allfix, 65535,
     false, false},
    {"registry", "QUILDAR.TXT", "QUILDAR.TXT holding the numbers 1 to N", write_registry,
     show_registry, 65535, false, false},
};

// The sample node: every product in the folder where the sample's scripts look for it.
struct SamplePart {
    const char* product;
    const char* folder;
};
const SamplePart kSample[] = {{"fastecho", "fastecho"}, {"filescan160", "filescan"},
                              {"fmail", "fmail"},       {"frontdoor", "fd"},
                              {"imail", "imail"},       {"allfix", "allfix"}};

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
        "usage: nodegen <product> <dir> [--records N] [--record-size S] [--extension BYTES]\n"
        "                                [--groups G]\n"
        "       nodegen show <product> <dir> <address> [<address> ...]\n"
        "\n"
        "Writes the product's files into <dir> (created when missing) for the node\n"
        "2:2448/1000 with the points .1 to .N (N = --records, default 4); the first point is\n"
        "the default entry that the companions copy. \"show\" prints the entries with the\n"
        "given addresses side by side, passwords masked.\n"
        "\n"
        "products:\n";
    for (const Product& p : kProducts) {
        std::string name = p.name;
        name.resize(13, ' ');
        text += "  " + name + p.description + "\n";
    }
    text +=
        "  sample       all of them, each in its folder: fastecho/ filescan/ (1.60) fmail/\n"
        "               fd/ imail/ allfix/, and QUILDAR.TXT when there is none\n"
        "\n"
        "options: --record-size 95 to 65535 (default 256), --extension bytes (default 512),\n"
        "         --groups file area groups (default 2); --name=value works too.\n"
        "exit codes: 0 done; 1 show: an address is not in the file; 2 bad command line;\n"
        "            3 a file cannot be written or read.\n";
    std::fputs(text.c_str(), stdout);
}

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
        std::uint64_t v = 0;
        bool applies = true;
        bool good = true;
        const std::uint32_t max_records = sample ? 65535 : product->max_records;
        if (name == "--records") {
            good = parse_number(value, max_records, &v) && v >= 1;
            o->records = static_cast<std::uint32_t>(v);
        } else if (name == "--record-size") {
            applies = sample || product->record_options;
            good = parse_number(value, 65535, &v) && v >= 95;
            o->record_size = static_cast<std::uint32_t>(v);
        } else if (name == "--extension") {
            applies = sample || product->record_options;
            good = parse_number(value, 0xFFFFFFFF, &v);
            o->extension = v;
        } else if (name == "--groups") {
            applies = sample || product->group_option;
            good = parse_number(value, 32767, &v);
            o->groups = static_cast<std::uint32_t>(v);
        } else {
            *problem = "unknown option " + name;
            return false;
        }
        if (!applies) {
            *problem = "option " + name + " does not apply to " + product->name;
            return false;
        }
        if (!good) {
            *problem = "bad value for " + name + ": " + value;
            if (name == "--records") *problem += " (1 to " + std::to_string(max_records) + ")";
            return false;
        }
    }
    return true;
}

bool make_dir(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        std::fprintf(stderr, "nodegen: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return !ec;
}

int write(const std::vector<std::string>& args) {
    const bool sample = args[0] == "sample";
    const Product* product = sample ? nullptr : find_product(args[0]);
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
    for (const SamplePart& part : kSample) {
        const std::string folder = in_dir(dir, part.folder);
        if (!make_dir(folder)) return 3;
        if (!find_product(part.product)->write(folder, o, &error)) {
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
    Entries found;
    std::string error;
    if (!product->show(args[2], wanted, &found, &error)) {
        std::fprintf(stderr, "nodegen: %s\n", error.c_str());
        return 3;
    }
    return print_entries(product->files, wanted, found) ? 0 : 1;
}

}  // namespace
}  // namespace nodegen

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        nodegen::usage();
        return args.empty() ? 2 : 0;
    }
    return args[0] == "show" ? nodegen::show(args) : nodegen::write(args);
}
