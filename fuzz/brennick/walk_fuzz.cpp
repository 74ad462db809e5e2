// Walks arbitrary FILESCAN.CFG contents of both revisions. Every input is either refused
// with a reason, or copied with exactly one link added: the count one higher and one new
// link's bytes inserted in one piece, everything else as it was.
//
// Input: one byte of flags, the default address (8 bytes), then the file. With flag bit 0
// the fuzzer's file gets a long run of zeros appended, so that walks which reach the end of
// the link list also find a tail that is long enough.
//
// A configuration is too long for the fuzzer to find by chance, so at start the target
// writes two small valid ones (one per revision) into its first corpus directory as seeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "copy_stream.h"
#include "filescan_cfg.h"
#include "platform/file.h"

namespace {

using namespace brennick;

// Scratch files for the walk; each walk removes them again (libFuzzer may end without
// running destructors).
struct Scratch {
    std::string in, out;
    Scratch() {
        std::random_device rd;
        const std::string stem = (std::filesystem::temp_directory_path() /
                                  ("brennick-fuzz-" + std::to_string(rd()) + "-"))
                                     .string();
        in = stem + "in";
        out = stem + "out";
    }
    void remove() const {
        std::error_code ec;
        std::filesystem::remove(in, ec);
        std::filesystem::remove(out, ec);
    }
} scratch;

void check(bool ok) {
    if (!ok) std::abort();
}

std::uint16_t u16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) |
                                      static_cast<std::uint8_t>(s[at + 1]) << 8);
}

struct Walked {
    WalkResult result;
    std::string output;
};

Walked walk(const std::string& file, Revision rev, const Address& wanted) {
    const std::string& in_path = scratch.in;
    const std::string& out_path = scratch.out;
    platform::File in, out;
    check(platform::File::open(in_path, platform::kWrite | platform::kCreate | platform::kTruncate,
                               &in)
              .ok());
    check(in.write(file).ok() && in.close().ok());
    check(platform::File::open(in_path, platform::kRead, &in).ok());
    check(platform::File::open(out_path, platform::kWrite | platform::kCreate | platform::kTruncate,
                               &out)
              .ok());
    check(in.seek(2).ok());
    CopyStream cfg(in, out, 2);
    const NewLink link{Address{2, 240, 5, 17}, std::string(40, 'n'), std::string(12, 'p')};
    Walked w{add_link(cfg, rev, wanted, link, WalkListener()), {}};
    // a walk that stopped names its reason
    if (w.result == WalkResult::Failed) check(cfg.fault() != CopyStream::Fault::None);
    check(out.close().ok());
    if (w.result == WalkResult::Added) check(platform::read_file(out_path, &w.output).ok());
    in.close();
    scratch.remove();
    return w;
}

// ---- seeds ----------------------------------------------------------------------------

struct Seed {
    std::string bytes;
    Seed& u8(int v) {
        bytes += static_cast<char>(v);
        return *this;
    }
    Seed& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Seed& fill(std::size_t n, int v) {
        bytes.append(n, static_cast<char>(v));
        return *this;
    }
    Seed& counted(std::string_view s) {
        u8(static_cast<int>(s.size()));
        bytes += s;
        return *this;
    }
    Seed& addr(int zone, int net, int node, int point) {
        return u16(zone).u16(net).u16(node).u16(point);
    }
    Seed& link_record(int node) {
        counted("Link").fill(35 - 4, 0).addr(2, 240, node, 0).fill(264, 0x33);
        return counted("pw").fill(6, 0).counted("comment").fill(59 - 7, 0).fill(52, 0x44);
    }
};

std::string seed_file(bool v160) {
    Seed s;
    s.u8(1).addr(2, 240, 1, 0);  // flags: add a tail; the default address
    s.u16(v160 ? kRevision160 : kRevision158).fill(2 + 36, 0x11).u16(1).fill(8, 0x12);
    if (!v160) s.u16(1).fill(48, 0x13);
    s.fill(1106, 0x14);
    if (v160) s.fill(164, 0x15).u16(1).fill(86, 0x16);
    s.u16(1).fill(51 + 36, 0x17).u16(1).counted("a").u8(1).counted("bc").counted("").fill(3, 0);
    if (v160) s.fill(36, 0x18);
    s.u16(1).fill(91, 0x19).u16(1).fill(8, 0x1A).counted("x").fill(2, 0);
    s.u16(2);
    for (int node : {1, 9}) {
        s.link_record(node).u16(1).counted("y").fill(2, 0);
        if (v160) s.u16(1).addr(2, 240, node, 0).fill(2, 0x1B);
    }
    return s.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // the first argument that is not an option is the corpus the fuzzer writes to
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        if (arg.empty() || arg[0] == '-') continue;
        std::error_code ec;
        if (!std::filesystem::is_directory(arg, ec)) break;
        for (bool v160 : {false, true}) {
            const auto name = std::filesystem::path(arg) / (v160 ? "seed-160" : "seed-158");
            if (!std::filesystem::exists(name, ec))
                std::ofstream(name, std::ios::binary) << seed_file(v160);
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + 8 + 2) return 0;
    const std::uint8_t flags = data[0];
    Address wanted{static_cast<std::uint16_t>(data[1] | data[2] << 8),
                   static_cast<std::uint16_t>(data[3] | data[4] << 8),
                   static_cast<std::uint16_t>(data[5] | data[6] << 8),
                   static_cast<std::uint16_t>(data[7] | data[8] << 8)};
    std::string file(reinterpret_cast<const char*>(data + 9), size - 9);
    if (flags & 1) file.append(6000, '\0');
    const std::optional<Revision> rev = revision_from(u16(file, 0));
    if (!rev) return 0;

    const Walked w = walk(file, *rev, wanted);
    if (w.result != WalkResult::Added) return 0;

    // the output is the input with the count raised and one link's bytes in one piece
    const std::size_t added = kLinkRecordSize + 2 + (*rev == Revision::V160 ? 2 + 10 : 0);
    const std::string& out = w.output;
    check(out.size() == file.size() + added);
    std::size_t count_at = 0;  // the count is the first byte that differs: its low byte
    while (out[count_at] == file[count_at]) ++count_at;
    check(count_at + 2 <= file.size());
    check(u16(out, count_at) == static_cast<std::uint16_t>(u16(file, count_at) + 1));
    const std::size_t rest = file.size() - (count_at + 2);
    std::size_t same_front = 0, same_back = 0;
    while (same_front < rest && out[count_at + 2 + same_front] == file[count_at + 2 + same_front])
        ++same_front;
    while (same_back < rest && out[out.size() - 1 - same_back] == file[file.size() - 1 - same_back])
        ++same_back;
    check(same_front + same_back >= rest);

    // and it is a configuration again, to which a link can be added once more
    const WalkResult again = walk(out, *rev, wanted).result;
    check(again == WalkResult::Added || again == WalkResult::Full);
    return 0;
}
