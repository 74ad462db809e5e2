// Feeds arbitrary FASTECHO.CFG files to the walk that adds a point. Every file is either
// refused for the reason its own bytes give, or copied with exactly one record added;
// the input file is never touched.
//
// The fuzzer's bytes are spread out before use: the first 8 (revision, 4 opaque bytes,
// node count) go to the start of the file, then come the 4,630 opaque header bytes as a
// fixed pattern, then the rest of the input (record size, extension length, extension,
// node list, tail). So short inputs reach every part of the file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fecfg.h"
#include "platform/file.h"
#include "walk.h"

namespace {

using morvane::WalkEnd;

// The default address is 0:0/0.0 (a run refuses it before the walk, but the walk does
// not care): records of zero bytes are what a fuzzer makes most readily, so the path that
// adds a record is reached at once.
const morvane::NewPoint kPoint{{2, 240, 5, 17},
                               {0, 0, 0, 0},
                               std::string(40, 'N'),  // wider than the field
                               "PKTPASS1",
                               "AFIXPASS23"};  // wider than the field

std::uint16_t u16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      static_cast<unsigned char>(s[at + 1]) << 8);
}

void put16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v & 0xff);
    p[1] = static_cast<char>(v >> 8);
}

void put_text(char* p, std::size_t width, const std::string& v) {
    std::memset(p, 0, width);
    std::memcpy(p, v.data(), std::min(width, v.size()));
}

// What the walk must make of `file`, worked out from its bytes alone.
struct Expected {
    WalkEnd end = WalkEnd::kShort;
    std::string out;  // for kAdded
};

Expected expect(const std::string& file) {
    Expected e;
    if (file.size() < 4644) return e;
    const std::uint16_t count = u16(file, 6);
    const std::uint16_t size = u16(file, 4638);
    const std::uint64_t ext = u16(file, 4640) | static_cast<std::uint64_t>(u16(file, 4642)) << 16;
    if (file.size() < 4644 + ext) return e;
    if (size == 0 || size > 1024) return {WalkEnd::kBadRecordSize, {}};
    if (count == 0xffff) return {WalkEnd::kNodeListFull, {}};
    const std::uint64_t list = 4644 + ext;
    const std::uint64_t list_end = list + std::uint64_t{count} * size;
    if (file.size() < list_end) return e;

    const char wanted[8] = {};
    char record[1024] = {};
    bool found = false;
    for (std::uint64_t at = list; at < list_end; at += size) {
        char first[8] = {};
        std::memcpy(first, file.data() + at, std::min<std::size_t>(8, size));
        if (std::memcmp(first, wanted, 8) == 0) {
            std::memcpy(record, file.data() + at, size);
            found = true;
        }
    }
    if (!found) return {WalkEnd::kDefaultMissing, {}};

    for (std::size_t at : {0, 8}) {
        put16(record + at, 2);
        put16(record + at + 2, 240);
        put16(record + at + 4, 5);
        put16(record + at + 6, 17);
    }
    put_text(record + 27, 9, kPoint.pkt_password);
    put_text(record + 36, 9, kPoint.areafix_password);
    put_text(record + 59, 36, kPoint.name);

    e.end = WalkEnd::kAdded;
    e.out = file.substr(0, list_end);
    put16(e.out.data() + 6, static_cast<std::uint16_t>(count + 1));
    e.out.append(record, size);
    e.out.append(file, list_end);
    return e;
}

struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        dir =
            std::filesystem::temp_directory_path() / ("morvane-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "walk fuzz: %s\n", what);
        std::abort();
    }
}

std::string read_all(const std::string& name) {
    std::string s;
    check(platform::read_file(name, &s).ok(), "cannot read back a file");
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    const std::string in_name = (scratch.dir / "FASTECHO.CFG").string();
    const std::string out_name = (scratch.dir / "morvane.$$$").string();

    const char* bytes = reinterpret_cast<const char*>(data);
    std::string file(bytes, std::min<std::size_t>(size, 8));
    if (size >= 8) {
        for (std::size_t i = 0; i < 4630; ++i) file += static_cast<char>(i * 13 + 1);
        file.append(bytes + 8, size - 8);
    }
    {
        platform::File f;
        check(platform::File::open(in_name,
                                   platform::kWrite | platform::kCreate | platform::kTruncate, &f)
                  .ok(),
              "cannot write the input");
        check(f.write(file).ok() && f.close().ok(), "cannot write the input");
    }

    platform::File in, out;
    check(platform::File::open(in_name, platform::kRead, &in).ok(), "cannot open the input");
    check(platform::File::open(out_name, platform::kWrite | platform::kCreate | platform::kTruncate,
                               &out)
              .ok(),
          "cannot open the output");

    const Expected want = expect(file);
    std::uint16_t revision = 0;
    morvane::StepResult r = morvane::read_revision(in, &revision);
    if (!r.ok()) {
        check(file.size() < 2 && r.fault == morvane::Fault::kShort, "revision misread");
    } else if (revision == morvane::kRevision) {
        morvane::WalkEvents quiet;
        morvane::WalkResult w = morvane::add_point(in, out, revision, kPoint, quiet);
        check(w.end == want.end, "walk ended for another reason than the file gives");
        check(out.close().ok(), "cannot close the output");
        if (w.end == WalkEnd::kAdded) check(read_all(out_name) == want.out, "wrong output");
    }
    check(read_all(in_name) == file, "the input was changed");
    return 0;
}
