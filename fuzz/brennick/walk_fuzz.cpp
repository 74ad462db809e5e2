// Checks arbitrary FILESCAN.CFG contents of both revisions, for an add and for a removal.
// Every input is either refused with a reason, or changed by exactly one link: an add
// raises the count by one and inserts one new link's bytes in one piece behind the last
// link, after which a second add of that address is refused and removing that link again
// gives back the input byte for byte; a removal lowers the count and takes out one link's
// bytes in one piece.
//
// Input: one byte of flags, an address (8 bytes: the default address for the add, the
// address to remove), then the file. With flag bit 0 the fuzzer's file gets a long run of
// zeros appended, so that walks which reach the end of the link list also find a tail that
// is long enough.
//
// A configuration is too long for the fuzzer to find by chance, so at start the target
// writes two small valid ones (one per revision) into its first corpus directory as seeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "filescan_cfg.h"

namespace {

using namespace brennick;

void check(bool ok) {
    if (!ok) std::abort();
}

std::uint16_t u16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) |
                                      static_cast<std::uint8_t>(s[at + 1]) << 8);
}

ScanResult scan_of(const std::string& file, Revision rev, Change change, const Address& wanted,
                   LinkList* list, const std::optional<Address>& added = std::nullopt) {
    ScanFault fault;
    const ScanResult r =
        scan(read_from_bytes(file), file.size(), rev, change, wanted, list, &fault, added);
    // a scan that stopped names where; the bytes are in memory, so it can only end early
    if (r == ScanResult::Failed) check(fault.is_short && !fault.part.empty());
    if (r == ScanResult::Ok) {
        check(list->matches > 0 && list->end <= file.size());
        check(list->last_match.at > list->count_at && list->last_match.at < list->end);
        check(list->last_match.size >= kLinkRecordSize);
    }
    return r;
}

const NewLink kLink{Address{2, 240, 5, 17}, std::string(40, 'n'), std::string(12, 'p')};

void check_add(const std::string& file, Revision rev, const Address& wanted) {
    LinkList list;
    if (scan_of(file, rev, Change::Add, wanted, &list) != ScanResult::Ok) return;
    const std::string out = apply_splice(file, add_splice(list, kLink));
    const std::size_t added = kLinkRecordSize + 2 + (rev == Revision::V160 ? 2 + 10 : 0);
    check(out.size() == file.size() + added);
    check(u16(out, list.count_at) == static_cast<std::uint16_t>(list.count + 1));
    check(out.compare(0, list.count_at, file, 0, list.count_at) == 0);
    check(out.compare(list.count_at + 2, list.end - list.count_at - 2, file, list.count_at + 2,
                      list.end - list.count_at - 2) == 0);
    check(out.compare(list.end + added, std::string::npos, file, list.end) == 0);

    // the new link is the last with its address: removing it gives back the old file
    LinkList again;
    check(scan_of(out, rev, Change::Remove, kLink.address, &again) == ScanResult::Ok);
    check(again.last_match.at == list.end);
    check(apply_splice(out, remove_splice(again)) == file);
    // and a further link can be added, but never a second one with the new link's address
    const ScanResult more = scan_of(out, rev, Change::Add, wanted, &again);
    check(more == ScanResult::Ok || more == ScanResult::Full);
    if (more == ScanResult::Ok)
        check(scan_of(out, rev, Change::Add, wanted, &again, kLink.address) ==
              ScanResult::AlreadyThere);
}

void check_remove(const std::string& file, Revision rev, const Address& wanted) {
    LinkList list;
    if (scan_of(file, rev, Change::Remove, wanted, &list) != ScanResult::Ok) return;
    const std::string out = apply_splice(file, remove_splice(list));
    const FoundLink& gone = list.last_match;
    check(out.size() == file.size() - gone.size);
    check(u16(out, list.count_at) == static_cast<std::uint16_t>(list.count - 1));
    check(out.compare(list.count_at + 2, gone.at - list.count_at - 2, file, list.count_at + 2,
                      gone.at - list.count_at - 2) == 0);
    check(out.compare(gone.at, std::string::npos, file, gone.at + gone.size) == 0);
    // one link with the address fewer
    LinkList after;
    const ScanResult r = scan_of(out, rev, Change::Remove, wanted, &after);
    check(r == (list.matches > 1 ? ScanResult::Ok : ScanResult::NotFound));
    check(after.matches == list.matches - 1);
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
    check_add(file, *rev, wanted);
    check_remove(file, *rev, wanted);
    return 0;
}
