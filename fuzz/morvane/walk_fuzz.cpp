// Feeds arbitrary FASTECHO.CFG files to the check and the change, both adding a point and
// removing one. Every file is either refused for the reason its own bytes give (a file that
// holds the new point already among them), or rewritten with exactly one record added (or
// taken out, with the group defaults' node bitmaps following); a refused file is never
// touched.
//
// The fuzzer's bytes are spread out before use: the first 8 (revision, 4 opaque bytes,
// node count) go to the start of the file, then come the opaque header bytes up to offset
// 4,630 as a fixed pattern, then the rest of the input (area record size, group default
// size, MaxAreas, MaxNodes, record size, extension length, extension, node list, tail). So
// short inputs reach every part of the file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fecfg.h"
#include "platform/file.h"
#include "platform/rewrite.h"
#include "walk.h"

namespace {

using morvane::Job;
using morvane::WalkEnd;

// The addresses are 0:0/0.0 (a run refuses them before the check, but the check does not
// care): records of zero bytes are what a fuzzer makes most readily, so the paths that
// change the file are reached at once.
const morvane::Request kAdd{Job::kAdd,    {2, 240, 5, 17},
                            {0, 0, 0, 0}, std::string(40, 'N'),  // wider than the field
                            "PKTPASS1",   "AFIXPASS23"};         // wider than the field
const morvane::Request kRemove{Job::kRemove, {0, 0, 0, 0}, {}, "", "", ""};

std::uint16_t u16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      static_cast<unsigned char>(s[at + 1]) << 8);
}

std::uint32_t u32(const std::string& s, std::size_t at) {
    return u16(s, at) | static_cast<std::uint32_t>(u16(s, at + 2)) << 16;
}

void put16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v & 0xff);
    p[1] = static_cast<char>(v >> 8);
}

void put_text(char* p, std::size_t width, const std::string& v) {
    std::memset(p, 0, width);
    std::memcpy(p, v.data(), std::min(width - 1, v.size()));
}

// What the change must make of `file`, worked out from its bytes alone.
struct Expected {
    WalkEnd end = WalkEnd::kShort;
    std::string out;  // for kReady
};

Expected expect(const std::string& file, Job job) {
    Expected e;
    if (file.size() < 2) return e;
    if (u16(file, 0) != 6) return {WalkEnd::kWrongRevision, {}};
    if (file.size() < 4644) return e;
    const std::uint16_t count = u16(file, 6);
    const std::uint16_t area_size = u16(file, 4630);
    const std::uint16_t gd_size = u16(file, 4632);
    const std::uint16_t max_nodes = u16(file, 4636);
    const std::uint16_t size = u16(file, 4638);
    const std::uint64_t ext = u32(file, 4640);
    if (file.size() < 4644 + ext) return e;
    if (size == 0 || size > 1024) return {WalkEnd::kBadRecordSize, {}};
    if (job == Job::kAdd && count == 0xffff) return {WalkEnd::kNodeListFull, {}};
    if (job == Job::kAdd && max_nodes != 0 && count >= max_nodes)
        return {WalkEnd::kNodeTableFull, {}};
    const std::uint64_t list = 4644 + ext;
    const std::uint64_t list_end = list + std::uint64_t{count} * size;
    if (file.size() < list_end) return e;

    // group defaults: blocks of type 6, each record the group, 15 bytes, an area record and
    // the node bitmap
    std::vector<std::uint64_t> bitmaps;  // offsets of the group defaults' node bitmaps
    const std::size_t bitmap_bytes = max_nodes / 8;
    const std::size_t bitmap_at = 16 + std::size_t{area_size};
    if (job == Job::kRemove && max_nodes != 0) {
        if (max_nodes % 8 != 0) return {WalkEnd::kBadExtension, {}};
        for (std::uint64_t at = 4644; at < list;) {
            if (list - at < 6) return {WalkEnd::kBadExtension, {}};
            const std::uint16_t type = u16(file, at);
            const std::uint32_t length = u32(file, at + 2);
            at += 6;
            if (list - at < length) return {WalkEnd::kBadExtension, {}};
            if (type == 0x0006) {
                if (gd_size != bitmap_at + bitmap_bytes || length % gd_size != 0)
                    return {WalkEnd::kBadExtension, {}};
                for (std::uint64_t r = 0; r < length / gd_size; ++r)
                    bitmaps.push_back(at + r * gd_size + bitmap_at);
            }
            at += length;
        }
    }

    const char wanted[8] = {};
    const char added[8] = {2, 0, static_cast<char>(240), 0, 5, 0, 17, 0};  // kAdd's address
    std::uint64_t found = 0;
    bool any = false;
    bool there = false;  // adding: a record has the new address already
    for (std::uint64_t at = list; at < list_end; at += size) {
        char first[8] = {};
        std::memcpy(first, file.data() + at, std::min<std::size_t>(8, size));
        if (std::memcmp(first, wanted, 8) == 0) {
            found = at;
            any = true;
        }
        if (std::memcmp(first, added, 8) == 0) there = true;
    }
    if (!any) return {job == Job::kAdd ? WalkEnd::kDefaultMissing : WalkEnd::kNotFound, {}};
    if (job == Job::kAdd && there) return {WalkEnd::kAlreadyThere, {}};

    e.end = WalkEnd::kReady;
    if (job == Job::kRemove) {
        const std::uint64_t index = (found - list) / size;
        std::string out = file;
        put16(out.data() + 6, static_cast<std::uint16_t>(count - 1));
        const std::size_t bits = std::min<std::size_t>(count, bitmap_bytes * 8);
        for (std::uint64_t b : bitmaps) {
            std::vector<bool> v(bitmap_bytes * 8);
            for (std::size_t n = 0; n < v.size(); ++n) v[n] = (out[b + n / 8] >> (n % 8)) & 1;
            if (index < bits) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(index));
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(bits - 1), false);
            }
            for (std::size_t n = 0; n < v.size(); ++n) {
                if (v[n])
                    out[b + n / 8] = static_cast<char>(out[b + n / 8] | 1 << n % 8);
                else
                    out[b + n / 8] = static_cast<char>(out[b + n / 8] & ~(1 << n % 8));
            }
        }
        out.erase(found, size);
        e.out = out;
        return e;
    }

    char record[1024] = {};
    std::memcpy(record, file.data() + found, size);
    for (std::size_t at : {0, 8}) {
        put16(record + at, 2);
        put16(record + at + 2, 240);
        put16(record + at + 4, 5);
        put16(record + at + 6, 17);
    }
    put_text(record + 27, 9, kAdd.pkt_password);
    put_text(record + 36, 9, kAdd.areafix_password);
    put_text(record + 59, 36, kAdd.name);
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

void write_all(const std::string& name, const std::string& bytes) {
    platform::File f;
    check(platform::File::open(name, platform::kWrite | platform::kCreate | platform::kTruncate, &f)
                  .ok() &&
              f.write(bytes).ok() && f.close().ok(),
          "cannot write the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    const std::string name = (scratch.dir / "FASTECHO.CFG").string();

    const char* bytes = reinterpret_cast<const char*>(data);
    std::string file(bytes, std::min<std::size_t>(size, 8));
    if (size >= 8) {
        for (std::size_t i = 0; i < 4622; ++i) file += static_cast<char>(i * 13 + 1);
        file.append(bytes + 8, size - 8);
    }
    for (const morvane::Request* rq : {&kAdd, &kRemove}) {
        write_all(name, file);
        const Expected want = expect(file, rq->job);
        platform::Rewrite rw;
        check(rw.open(name, {.temp_name = "morvane.$$$", .backup = ""}).ok(),
              "cannot open the input");
        morvane::Plan plan;
        morvane::WalkEvents quiet;
        const morvane::Checked got =
            morvane::plan_change(rw.source(), rw.source_size(), *rq, &plan, quiet);
        check(got.end == want.end, "the check ended for another reason than the file gives");
        if (got.end == WalkEnd::kReady) {
            check(morvane::write_change(rw, plan) && rw.commit().ok(), "the change failed");
            check(read_all(name) == want.out, "wrong output");
        } else {
            rw.abandon();
            check(read_all(name) == file, "a refused file was changed");
        }
    }
    return 0;
}
