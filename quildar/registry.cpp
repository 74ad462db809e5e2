#include "registry.h"

#include "platform/console.h"
#include "platform/file.h"
#include "text.h"

namespace quildar {

std::uint32_t RegistryScan::lowest_free() const {
    for (std::uint32_t n = 1; n <= kTopPoint; ++n)
        if (!taken.test(n)) return n;
    return 0;
}

void RegistryScanner::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (pending_cr_) {
            pending_cr_ = false;
            if (c == '\n') {  // CR LF reads as one line feed, as in a DOS text-mode read
                if (!line_end_seen_) {
                    line_end_seen_ = true;
                    scan_.line_end = "\r\n";
                }
                take('\n');
                continue;
            }
            take('\r');
        }
        if (c == '\r') {
            pending_cr_ = true;
            continue;
        }
        if (c == '\n' && !line_end_seen_) {
            line_end_seen_ = true;
            scan_.line_end = "\n";
        }
        take(c);
    }
}

void RegistryScanner::take(char c) {
    any_ = true;
    last_ = c;
    ++chunk_len_;
    switch (parse_) {
        case Parse::Leading:
            if (is_c_space(c)) break;
            if (c >= '0' && c <= '9') {
                parse_ = Parse::Digits;
                value_ = static_cast<std::uint32_t>(c - '0');
            } else {
                parse_ = Parse::Done;
            }
            break;
        case Parse::Digits:
            if (c >= '0' && c <= '9') {
                if (value_ <= kTopPoint) value_ = value_ * 10 + static_cast<std::uint32_t>(c - '0');
            } else {
                parse_ = Parse::Done;
            }
            break;
        case Parse::Done:
            break;
    }
    if (c == '\n' || chunk_len_ == kChunkSize) end_chunk();
}

void RegistryScanner::end_chunk() {
    ++scan_.entries;
    // a chunk without digits leaves value_ at 0, which blocks nothing
    if (value_ >= 1 && value_ <= kTopPoint) scan_.taken.set(value_);
    chunk_len_ = 0;
    parse_ = Parse::Leading;
    value_ = 0;
}

RegistryScan RegistryScanner::finish() {
    if (pending_cr_) {
        pending_cr_ = false;
        take('\r');
    }
    if (chunk_len_ > 0) end_chunk();
    scan_.ends_with_line_end = !any_ || last_ == '\n';
    RegistryScan out = std::move(scan_);
    *this = RegistryScanner();
    return out;
}

namespace {

int cannot_read(Log& log) {
    platform::write_out(
        M("\n\nQUILDAR.TXT kann nicht im aktuellen Verzeichnis geöffnet "
          "werden.\nProgrammende (255)."));
    log.add('!', M("QUILDAR.TXT nicht gefunden, Programmende (255)"));
    return 255;
}

int cannot_append(Log& log) {
    platform::write_out(M("\nIn QUILDAR.TXT konnte nicht geschrieben werden!"));
    log.add('!', M("In QUILDAR.TXT konnte nicht geschrieben werden!"));
    log.add('!', M("QUILDAR.TXT konnte nicht aktualisiert werden!"));
    log.add('!', M("Programmende (254)"));
    return 254;
}

int none_free(Log& log) {
    platform::write_out(
        M("\n\nEs konnte keine neue Pointnummer vergeben werden.\nAlle "
          "Pointnummern sind belegt!"));
    log.add('!', M("Keine neue Pointnummer vergeben, alle belegt!"));
    log.add('!', M("Programmende (253)"));
    return 253;
}

}  // namespace

int allocate_point(Store& store, bool debug, Log& log) {
    platform::File registry;
    if (!platform::File::open(kRegistryName, platform::kRead, &registry).ok())
        return cannot_read(log);
    // held until the new number stands in the file; a second run waits here
    if (!registry.lock(debug ? platform::Lock::Shared : platform::Lock::Exclusive, true).ok())
        return cannot_read(log);

    RegistryScanner scanner;
    std::string block(64 * 1024, '\0');
    for (;;) {
        std::size_t got = 0;
        if (!registry.read(block.data(), block.size(), &got).ok()) return cannot_read(log);
        scanner.feed(std::string_view(block.data(), got));
        if (got < block.size()) break;
    }
    const RegistryScan scan = scanner.finish();
    log.add('-',
            M("QUILDAR.TXT enthält %s vergebene Pointnummern.", {std::to_string(scan.entries)}));

    const std::uint32_t number = scan.lowest_free();
    if (number == 0) return none_free(log);

    if (!debug) {
        std::uint64_t old_size = 0;
        platform::File out;
        if (!registry.size(&old_size).ok() ||
            !platform::File::open(kRegistryName, platform::kWrite | platform::kAppend, &out).ok())
            return cannot_append(log);
        std::string line;
        if (!scan.ends_with_line_end) line += scan.line_end;  // the new number on a line of its own
        line += std::to_string(number) + scan.line_end;
        if (!out.write(line).ok() || !out.sync().ok()) {
            // A number reported as not recorded must not stand in the registry: it would
            // be taken by nobody and skipped by every later run.
            if (out.truncate(old_size).ok()) out.sync();
            return cannot_append(log);
        }
        out.close();  // the number is on disk; closing cannot take it back
    }
    store.point = number;
    return 0;
}

}  // namespace quildar
