#include "registry.h"

#include <algorithm>
#include <cstring>

#include "console_out.h"
#include "platform/file.h"
#include "platform/rewrite.h"
#include "text.h"

namespace quildar {

std::uint32_t RegistryScan::lowest_free() const {
    for (std::uint32_t n = 1; n <= kTopPoint; ++n)
        if (!taken.test(n)) return n;
    return 0;
}

void RegistryScanner::feed(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (parse_ == Parse::Leading && chunk_len_ == 0 && !pending_cr_) {
            const std::size_t used = take_whole_line(p, end);
            if (used > 0) {
                p += used;
                continue;
            }
        }
        // Past its number the rest of a chunk only counts: up to the line end or the
        // chunk's last character, it is stepped over without a look at each character.
        if (parse_ == Parse::Done && !pending_cr_) {
            const std::size_t room = kChunkSize - chunk_len_;
            const char* stop = p + std::min<std::size_t>(room, static_cast<std::size_t>(end - p));
            const char* q = p;
            while (q < stop && *q != '\r' && *q != '\n') ++q;
            if (q > p) {
                any_ = true;
                last_ = q[-1];
                chunk_len_ += static_cast<std::size_t>(q - p);
                p = q;
                if (chunk_len_ == kChunkSize) end_chunk();
                continue;
            }
        }
        const char c = *p++;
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

// A line that is a chunk of its own (it fits in one), taken in one step as the characters
// one by one would be: a CR is a character like any other but right before the LF, where
// the two are one line feed. Returns the bytes used, or 0 when the line is not whole in
// [p, end) or is longer than a chunk: the caller then goes character by character.
std::size_t RegistryScanner::take_whole_line(const char* p, const char* end) {
    const char* const stop =
        p + std::min<std::size_t>(static_cast<std::size_t>(end - p), kChunkSize + 1);
    const char* q = p;
    while (q < stop && (*q == ' ' || *q == '\t' || *q == '\v' || *q == '\f' || *q == '\r')) ++q;
    std::uint32_t value = 0;
    for (; q < stop && *q >= '0' && *q <= '9'; ++q)
        if (value <= kTopPoint) value = value * 10 + static_cast<std::uint32_t>(*q - '0');
    const auto* lf =
        static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(stop - q)));
    if (lf == nullptr) return 0;
    const bool crlf = lf > p && lf[-1] == '\r';
    const std::size_t characters = static_cast<std::size_t>(lf - p) + (crlf ? 0 : 1);
    if (characters > kChunkSize) return 0;
    if (!line_end_seen_) {
        line_end_seen_ = true;
        scan_.line_end = crlf ? "\r\n" : "\n";
    }
    any_ = true;
    last_ = '\n';
    if (value >= 1 && value <= kTopPoint) scan_.taken[value] = true;
    ++scan_.entries;
    chunk_len_ = 0;
    parse_ = Parse::Leading;
    value_ = 0;
    return static_cast<std::size_t>(lf + 1 - p);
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

RegistryResult cannot_read(Log& log) {
    say(
        M("\n\nQUILDAR.TXT kann nicht im aktuellen Verzeichnis geöffnet "
          "werden.\nProgrammende (255).\n"));
    log.add('!', M("QUILDAR.TXT nicht gefunden, Programmende (255)"));
    return RegistryResult::CannotRead;
}

RegistryResult cannot_write(Log& log, const platform::Status& why) {
    say(M("\nIn QUILDAR.TXT konnte nicht geschrieben werden!\n"));
    log.add('!', M("In QUILDAR.TXT konnte nicht geschrieben werden!"));
    if (!why.ok()) log.add('!', "  " + why.message());
    log.add('!', M("QUILDAR.TXT konnte nicht aktualisiert werden!"));
    log.add('!', M("Programmende (254)"));
    return RegistryResult::CannotWrite;
}

RegistryResult none_free(Log& log) {
    say(
        M("\n\nEs konnte keine neue Pointnummer vergeben werden.\nAlle "
          "Pointnummern sind belegt!\n"));
    log.add('!', M("Keine neue Pointnummer vergeben, alle belegt!"));
    log.add('!', M("Programmende (253)"));
    return RegistryResult::NoneFree;
}

platform::RewriteOptions registry_options() {
    platform::RewriteOptions o;
    o.temp_name = kRegistryTempName;
    return o;
}

// Opens the registry for a change, locked, also in debug mode: a rehearsal refuses a
// registry that the real run could not change. Debug mode just never commits.
platform::Status open_registry(platform::Rewrite& rw) {
    return rw.open(kRegistryName, registry_options());
}

platform::Status read_whole(platform::File& f, std::string* out) {
    out->clear();
    std::string block(64 * 1024, '\0');
    for (;;) {
        std::size_t got = 0;
        platform::Status s = f.read(block.data(), block.size(), &got);
        if (!s.ok()) return s;
        out->append(block.data(), got);
        if (got < block.size()) return platform::Status::Ok();
    }
}

}  // namespace

RegistryResult allocate_point(Store& store, bool debug, Log& log) {
    platform::Rewrite rw;
    const platform::Status opened = open_registry(rw);
    if (opened.is_read_only()) return cannot_write(log, opened);
    if (!opened.ok()) return cannot_read(log);
    platform::File& registry = rw.source();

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
        // the new number on a line of its own; a registry whose last line has no line end
        // keeps ending so, which a removal of the number then gives back byte for byte
        const std::string line = scan.ends_with_line_end ? std::to_string(number) + scan.line_end
                                                         : scan.line_end + std::to_string(number);
        rw.copy_rest();
        rw.write(line);
        // the old registry stands until the new one, number and all, is on disk
        if (const platform::Status s = rw.commit(); !s.ok()) return cannot_write(log, s);
    }
    store.point = number;
    return RegistryResult::Done;
}

std::string without_number(std::string_view registry, std::uint32_t number, bool* found) {
    std::string out;
    out.reserve(registry.size());
    *found = false;
    std::size_t at = 0;
    while (at < registry.size()) {
        std::size_t end = registry.find('\n', at);
        end = end == std::string_view::npos ? registry.size() : end + 1;
        const std::string_view line = registry.substr(at, end - at);
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits)
            if (value <= kTopPoint) value = value * 10 + static_cast<std::uint64_t>(line[i] - '0');
        if (digits > 0 && value == number) {
            *found = true;
            // a last line without a line end takes the line end before it along
            if (end == registry.size() && line.back() != '\n' && !out.empty() &&
                out.back() == '\n') {
                out.pop_back();
                if (!out.empty() && out.back() == '\r') out.pop_back();
            }
        } else {
            out.append(line);
        }
        at = end;
    }
    return out;
}

namespace {

RegistryResult not_listed(std::uint32_t number, Log& log) {
    const std::string text =
        M("Point-Nr. %s steht nicht in QUILDAR.TXT, nichts ausgetragen.", {std::to_string(number)});
    say("\n" + text + "\n");
    log.add('!', text);
    return RegistryResult::NotListed;
}

// Opens the registry for a change of `number` and reads it whole.
RegistryResult open_for_removal(std::uint32_t number, platform::Rewrite& rw, std::string* old,
                                Log& log) {
    const platform::Status opened = open_registry(rw);
    if (opened.is_read_only()) return cannot_write(log, opened);
    if (!opened.ok()) return cannot_read(log);
    if (!read_whole(rw.source(), old).ok()) return cannot_read(log);
    bool found = false;
    (void)without_number(*old, number, &found);
    if (!found) return not_listed(number, log);
    return RegistryResult::Done;
}

}  // namespace

RegistryResult check_listed(std::uint32_t number, Log& log) {
    std::string text;
    if (!platform::read_file(kRegistryName, &text).ok()) return cannot_read(log);
    bool found = false;
    (void)without_number(text, number, &found);
    return found ? RegistryResult::Done : not_listed(number, log);
}

RegistryResult check_removal(std::uint32_t number, Log& log) {
    platform::Rewrite rw;
    std::string old;
    return open_for_removal(number, rw, &old, log);
}

RegistryResult remove_point(std::uint32_t number, bool debug, Log& log) {
    platform::Rewrite rw;
    std::string old;
    if (const RegistryResult r = open_for_removal(number, rw, &old, log); r != RegistryResult::Done)
        return r;
    bool found = false;
    const std::string now = without_number(old, number, &found);
    (void)found;  // open_for_removal found it
    if (debug) {
        log.add('-', M("Probe: Point-Nr. %s bleibt in QUILDAR.TXT.", {std::to_string(number)}));
        return RegistryResult::Done;
    }
    rw.write(now);
    if (const platform::Status s = rw.commit(); !s.ok()) return cannot_write(log, s);
    log.add('+', M("Point-Nr. %s aus QUILDAR.TXT ausgetragen.", {std::to_string(number)}));
    return RegistryResult::Done;
}

}  // namespace quildar
