#include "script.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "console_out.h"
#include "outside.h"
#include "platform/ascii.h"
#include "platform/fs.h"
#include "platform/lines.h"
#include "platform/path.h"
#include "start.h"
#include "text.h"

namespace quildar {
namespace {

struct Insertion {
    const char* log;
    const char* debug;
};

Insertion insertion_of(WriteKind kind) {
    switch (kind) {
        case WriteKind::Before:
            return {"  ...vor Textmarke eingefügt.", "\nNeue Zeile vor Textmarke eingefügt."};
        case WriteKind::After:
            return {"  ...in neuer Zeile nach der Textmarke eingefügt.",
                    "\nNeue Zeile in der Zeile nach der Textmarke eingefügt."};
        case WriteKind::EndOfLine:
            return {"  ...am Ende der Zeile mit der Textmarke eingefügt.",
                    "\nNeue Zeile am Ende der Zeile mit der Textmarke eingefügt."};
        case WriteKind::BehindMarker:
            break;
    }
    return {"  ...direkt hinter der Textmarke eingefügt.",
            "\nNeue Zeile direkt hinter der Textmarke eingefügt."};
}

}  // namespace

void Script::run(platform::File& script) {
    log_.add('+', M("Führe Autokonfiguration durch"));
    if (finishing() && !kept_->done.empty()) last_done_ = *kept_->done.rbegin();
    platform::LineReader reader(script);
    std::string raw;
    // a last line is a line whether or not a line end follows it
    while (reader.line(raw, false)) {
        ++line_no_;
        const std::string_view line = prepare_line(raw);
        if (!line.empty() && (line[0] == ';' || line[0] == '#')) continue;
        const std::size_t errors_before = log_.errors();
        run_line(line);
        if (log_.errors() != errors_before) report_.failed_lines.emplace_back(line);
        store_.failures = static_cast<std::uint32_t>(report_.failures());
    }
    // a script that cannot be read to its end must not look like a finished one
    if (!reader.status().ok()) {
        log_.add('!',
                 M("Fehler beim Lesen von '%s', Autokonfiguration abgebrochen.", {script.name()}));
        report_.failed_files.push_back(script.name());
    }
    // what the last file still holds goes in place; a failure there is the file's
    const std::string last = current_shown_;
    const bool pending = has_current();
    const std::size_t errors_before = log_.errors();
    put_in_place();
    if (pending && log_.errors() != errors_before) report_.failed_files.push_back(last);
    // a rehearsal leaves no file behind that it made, and puts back what it made anew
    for (const Made& made : rehearsal_files_) {
        if (made.aside) {
            if (platform::rename_file(made.target + kAsideSuffix, made.target).ok()) {
                log_.add('-', M("Probe: alte Datei '%s' wieder an ihrem Platz.", {made.shown}));
                continue;
            }
            log_.add('!', M("Probe: alte Datei '%s' kann nicht zurückgelegt werden (steht "
                            "als '%s%s').",
                            {made.shown, made.shown, kAsideSuffix}));
        } else if (platform::remove_file(made.target, true).ok()) {
            log_.add('-', M("Probe: Datei '%s' wieder entfernt.", {made.shown}));
            continue;
        } else {
            log_.add('!', M("Probe: Datei '%s' kann nicht entfernt werden.", {made.shown}));
        }
        report_.failed_files.push_back(made.shown);
    }
}

// "Ende Wenn" closes a block before anything else; a line in a skipped block goes no
// further.
void Script::run_line(std::string_view line) {
    if (platform::ascii_istarts_with(line, "Ende Wenn")) {
        if (!blocks_.close()) log_.add('!', M("'Ende Wenn' ohne zuzuordnendes Wenn!"));
        if (!blocks_.running()) return;
    } else if (!blocks_.running()) {
        // a block inside a skipped one is skipped as well, unread, so that its own
        // "Ende Wenn" closes it
        if (platform::ascii_istarts_with(line, "Wenn ")) {
            if (blocks_.full())
                refuse_block();
            else
                blocks_.open(true);
        }
        return;
    }
    dispatch(line);
}

void Script::dispatch(std::string_view line) {
    if (platform::ascii_istarts_with(line, "Datei ")) {
        select_file(line, 6, false);
    } else if (platform::ascii_istarts_with(line, "Neue Datei ")) {
        select_file(line, 11, true);
    } else if (platform::ascii_istarts_with(line, "Schreibe")) {
        write(line, WriteKind::Before, 8);
    } else if (platform::ascii_istarts_with(line, "Naechste Zeile")) {
        write(line, WriteKind::After, 14);
    } else if (platform::ascii_istarts_with(line, "Ende Zeile")) {
        write(line, WriteKind::EndOfLine, 10);
    } else if (platform::ascii_istarts_with(line, "Anfuegen")) {
        write(line, WriteKind::BehindMarker, 8);
    } else if (platform::ascii_istarts_with(line, "Loesche Zeile")) {
        remove(line, DeleteKind::Lines, 13);
    } else if (platform::ascii_istarts_with(line, "Loesche Block")) {
        remove(line, DeleteKind::Block, 13);
    } else if (platform::ascii_istarts_with(line, "Loesche Text")) {
        remove(line, DeleteKind::Text, 12);
    } else if (platform::ascii_istarts_with(line, "Starte ")) {
        start(line);
    } else if (platform::ascii_istarts_with(line, "Textmarke ")) {
        set_marker(line);
    } else if (platform::ascii_istarts_with(line, "Blockanfang")) {
        set_block_start(line);
    } else if (platform::ascii_istarts_with(line, "Rueckweg ")) {
        set_removal_script(line);
    } else if (platform::ascii_istarts_with(line, "Wenn ")) {
        open_block(line);
    } else if (platform::ascii_istarts_with(line, "Ende Wenn")) {
        log_.add('-', M("- Ende WENN-Block"));
    } else {
        log_.add('?', M("Zeile '%s' ignoriert", {line}));
    }
}

namespace {

// The lines of the old file, walked once: where each starts, how long it is with its line
// end, and its first bytes (a line of any length is one line).
struct OldLine {
    std::uint64_t start = 0;
    std::uint64_t length = 0;    // with its line end
    std::size_t end_length = 0;  // "\r\n" 2, "\n" 1, none 0
    std::string head;            // the first bytes of its text, without the line end
    bool whole = true;           // head holds the whole text
};

class OldLines {
  public:
    static constexpr std::size_t kHead = 64 * 1024;

    explicit OldLines(platform::File& file)
        : file_(file), ok_(file.seek(0).ok()), buf_(4 * kHead, '\0') {}

    bool next(OldLine& l) {
        if (!ok_) return false;
        l.start = offset_;
        // the line's LF among its first kHead bytes, or as many of them as the file has
        const char* lf = nullptr;
        for (;;) {
            const std::size_t look = std::min(len_ - pos_, kHead);
            lf = static_cast<const char*>(std::memchr(buf_.data() + pos_, '\n', look));
            if (lf != nullptr || len_ - pos_ >= kHead || at_end_) break;
            if (!fill()) return false;
        }
        if (pos_ == len_) return false;
        const char* p = buf_.data() + pos_;
        if (lf != nullptr || len_ - pos_ < kHead) {
            // the whole line is here (the last one may lack a line end)
            const std::size_t n =
                lf != nullptr ? static_cast<std::size_t>(lf - p) + 1 : len_ - pos_;
            l.whole = true;
            l.length = n;
            l.end_length = lf == nullptr ? 0 : (n > 1 && lf[-1] == '\r') ? 2 : 1;
            l.head.assign(p, n - l.end_length);
            take(n);
            return true;
        }
        // a long line: its head is its first kHead bytes, the rest is walked to its LF
        l.whole = false;
        l.head.assign(p, kHead);
        std::uint64_t length = kHead;
        char before = p[kHead - 1];
        take(kHead);
        l.end_length = 0;
        for (;;) {
            if (pos_ == len_ && (at_end_ || !fill() || pos_ == len_)) break;
            const char* q = buf_.data() + pos_;
            const std::size_t have = len_ - pos_;
            const auto* f = static_cast<const char*>(std::memchr(q, '\n', have));
            if (f == nullptr) {
                length += have;
                before = q[have - 1];
                take(have);
                continue;
            }
            const std::size_t n = static_cast<std::size_t>(f - q) + 1;
            if (n > 1) before = f[-1];
            length += n;
            take(n);
            l.end_length = before == '\r' ? 2 : 1;
            break;
        }
        l.length = length;
        // a last line of exactly kHead bytes without a line end is whole after all
        l.whole = length == kHead;
        return !failed_;
    }

    bool failed() const { return !ok_ || failed_; }

    // The whole text of a line (its line end left off), read anew for a long one.
    bool text_of(const OldLine& l, std::string* out) {
        if (l.whole) {
            *out = l.head;
            return true;
        }
        out->assign(static_cast<std::size_t>(l.length - l.end_length), '\0');
        return file_.pread_exact(out->data(), out->size(), l.start).ok();
    }

  private:
    void take(std::size_t n) {
        pos_ += n;
        offset_ += n;
    }

    // Keeps what is left of the buffer and reads behind it. False on a read error.
    bool fill() {
        const std::size_t left = len_ - pos_;
        if (left > 0 && pos_ > 0) std::memmove(buf_.data(), buf_.data() + pos_, left);
        pos_ = 0;
        len_ = left;
        std::size_t got = 0;
        const std::size_t want = buf_.size() - len_;
        if (!file_.read(buf_.data() + len_, want, &got).ok()) {
            failed_ = true;
            return false;
        }
        len_ += got;
        if (got < want) at_end_ = true;
        return true;
    }

    platform::File& file_;
    bool ok_;
    std::string buf_;  // the file read ahead: the lines are found in place
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::uint64_t offset_ = 0;  // file offset of buf_[pos_]
    bool at_end_ = false;
    bool failed_ = false;
};

// The line end a file already uses: the first one found; "\r\n" when it has none.
std::string line_end_of(platform::File& file) {
    OldLines lines(file);
    OldLine l;
    while (lines.next(l))
        if (l.end_length > 0) return l.end_length == 2 ? "\r\n" : "\n";
    return "\r\n";
}

// The first word of a text: up to its first blank or tab.
std::string_view first_word(std::string_view text) {
    const std::size_t end = text.find_first_of(" \t");
    return end == std::string_view::npos ? text : text.substr(0, end);
}

// True when the old file is not empty and its last byte is no line feed.
bool ends_open(platform::Rewrite& rw) {
    char c = '\n';
    return rw.existed() && rw.source_size() > 0 &&
           rw.source().pread_exact(&c, 1, rw.source_size() - 1).ok() && c != '\n';
}

}  // namespace

std::size_t ScriptReport::failures() const {
    std::size_t n = failed_lines.size() + failed_files.size();
    for (const auto& s : started)
        if (s.code != 0) ++n;
    return n;
}

platform::RewriteOptions Script::edit_options(const std::string& name, bool may_create) const {
    platform::RewriteOptions o;
    o.temp_name = kTempName;
    o.may_create = may_create;
    o.new_mode = 0600;  // the companions' control files hold passwords
    // an existing file of a rehearsal is only read; one made anew is written, and the old
    // one kept aside until the rehearsal ends
    const bool aside = settings_.debug && fresh_ && !rehearsal_file_;
    o.rehearse = settings_.debug && !rehearsal_file_ && !may_create && !aside;
    if (aside) o.backup = platform::real_file(name) + kAsideSuffix;
    if (settings_.debug && !o.rehearse) {
        // what a rehearsal writes goes through a temporary name that nothing holds: a
        // file that stands under the usual one is not the rehearsal's to remove
        const std::string folder = platform::dir_part(platform::real_file(name));
        for (int i = 1; i < 100 && platform::exists(folder + o.temp_name); ++i)
            o.temp_name = std::string("quildar.$") + (i < 10 ? "0" : "") + std::to_string(i);
    }
    return o;
}

// A file that a killed rehearsal made anew is put back before anything else touches it.
void Script::restore_aside(const std::string& target, const std::string& shown) {
    if (std::any_of(rehearsal_files_.begin(), rehearsal_files_.end(),
                    [&](const Made& m) { return m.aside && m.target == target; }))
        return;  // this rehearsal's own
    const std::string aside = target + kAsideSuffix;
    if (!platform::is_regular_file(aside)) return;
    if (platform::rename_file(aside, target).ok())
        log_.add('-', M("Datei '%s' aus einer abgebrochenen Probe zurückgelegt.", {shown}));
    else
        log_.add('!', M("Datei '%s' einer abgebrochenen Probe kann nicht zurückgelegt werden.",
                        {shown}));
}

bool Script::done_before() const {
    return finishing() && kept_->done.count(line_no_) > 0;
}

// The first line with an effect behind the last done one may have been cut off by a kill
// between its change and the note that it was done.
bool Script::in_the_cut() {
    if (!finishing() || cut_seen_ || line_no_ <= last_done_) return false;
    cut_seen_ = true;
    return true;
}

// True when the current file shows the text where the command would write it, at every
// marker line (or as its last line, where the command would append it).
bool Script::stands_already(WriteKind kind, const std::string& text) {
    OldLines lines(rw_.source());
    OldLine l;
    std::string before;
    bool have_before = false, expect_after = false, met = false, all = true;
    while (lines.next(l)) {
        const std::string_view head(l.head);
        if (expect_after) {
            all = all && l.whole && head == text;
            expect_after = false;
        }
        if (!append_ && is_marker_line(head, marker_)) {
            met = true;
            switch (kind) {
                case WriteKind::Before:
                    all = all && have_before && before == text;
                    break;
                case WriteKind::After:
                    expect_after = true;
                    break;
                case WriteKind::EndOfLine:
                    all = all && l.whole && head.ends_with(text);
                    break;
                case WriteKind::BehindMarker:
                    all = all && head.substr(marker_.size()).starts_with(text);
                    break;
            }
        }
        before = l.whole ? l.head : std::string();
        have_before = l.whole;
    }
    if (lines.failed() || expect_after) return false;
    if (met) return all;
    return have_before && before == text;  // appended: the file's last line
}

void Script::mark_done(const std::vector<int>& lines) {
    if (kept_ == nullptr || settings_.debug || lines.empty()) return;
    for (const int line : lines) kept_->done.insert(line);
    if (!save_kept(*kept_).ok())
        log_.add('!', M("  Dass Zeile %s erledigt ist, kann nicht aufbewahrt werden.",
                        {std::to_string(lines.back())}));
}

// Locks the folder of the real file: every file there shares the temporary name.
bool Script::lock_folder(const std::string& name) {
    const std::string folder = platform::dir_part(platform::real_file(name));
    platform::File lock;
    if (!platform::File::open(folder.empty() ? "." : folder, platform::kRead, &lock).ok() ||
        !lock.lock(platform::Lock::Exclusive, true).ok())
        return false;
    folder_lock_ = std::move(lock);
    return true;
}

// Takes `name` as the current file: an existing one locked with its folder, a missing one
// to be created (the rewrite then holds the folder). The folder is always locked before
// the file, so two runs never wait for each other crosswise.
bool Script::open_current(const std::string& name) {
    for (int tries = 0; tries < 100; ++tries) {
        platform::FileInfo info;
        if (platform::stat_file(name, &info).ok()) {
            if (!info.is_regular || !lock_folder(name)) return false;
            const platform::Status s = rw_.open(name, edit_options(name, false));
            if (s.ok()) {
                created_ = false;
                return true;
            }
            (void)folder_lock_.close();
            if (!s.is_missing()) {
                log_.add('!', "  " + s.message());
                return false;
            }
            continue;  // gone meanwhile
        }
        const platform::Status s = rw_.open(name, edit_options(name, true));
        if (!s.ok()) return false;
        if (!rw_.existed()) {
            created_ = true;
            return true;
        }
        rw_.abandon();  // made by another run meanwhile: take it as an existing file
    }
    return false;
}

// After a change was put in place (or dropped), the next command works on the file as it
// stands now.
bool Script::reopen() {
    rw_.abandon();
    if (created_) {
        // a file to be created that is not there yet: it is made anew
        (void)folder_lock_.close();
        if (open_current(current_name_)) return true;
        current_name_.clear();
        return false;
    }
    if (!folder_lock_.is_open() && !lock_folder(current_name_)) {
        current_name_.clear();
        return false;
    }
    if (!rw_.open(current_name_, edit_options(current_name_, false)).ok()) {
        (void)folder_lock_.close();
        current_name_.clear();
        return false;
    }
    return true;
}

void Script::select_file(std::string_view line, std::size_t word, bool fresh) {
    put_in_place();
    append_ = created_ = fresh_ = rehearsal_file_ = false;
    current_name_.clear();
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));

    const Marked name = expand(line.substr(word), store_, kNameLimit);
    const std::string shown = name.shown();
    if (outside_adds_directory(name)) {
        const std::string text =
            M("  Dateiname '%s' führt mit Werten aus durchsuchten Dateien "
              "aus dem Verzeichnis. Datei-Angabe ignoriert.",
              {shown});
        log_.add('!', text);
        say("\n" + text);
        return;
    }
    const bool usable = !name.text.empty() && name.text.find('\0') == std::string::npos;
    if (usable) {
        const std::string target = platform::real_file(name.text);
        restore_aside(target, shown);
        // a file this rehearsal made or made anew is its own to change
        rehearsal_file_ =
            settings_.debug && std::any_of(rehearsal_files_.begin(), rehearsal_files_.end(),
                                           [&](const Made& m) { return m.target == target; });
        fresh_ = fresh;
    }
    if (usable && open_current(name.text)) {
        current_name_ = name.text;
        current_shown_ = shown;
        if (created_ || fresh_) {
            // a new file, or one made anew: the lines are written from its start
            line_end_ = "\r\n";
            append_ = true;
            // a rehearsal writes the files it creates, for the programs it starts to read
            if (created_) rehearsal_file_ = settings_.debug;
            const std::string text = created_ ? M("Erstelle neue Datei '%s'", {shown})
                                              : M("Erstelle Datei '%s' neu", {shown});
            log_.add('-', text);
            say("\n" + text + "...");
        } else {
            line_end_ = line_end_of(rw_.source());
            const std::string text = M("Bearbeite Datei '%s'", {shown});
            log_.add('-', text);
            say("\n" + text + "...");
        }
        return;
    }
    fresh_ = false;
    const std::string text =
        M("  '%s' kann nicht geöffnet werden. Datei-Angabe ignoriert.", {shown});
    log_.add('!', text);
    say("\n" + text);
}

void Script::set_marker(std::string_view line) {
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));
    const Marked marker = expand(line.substr(10), store_, kNameLimit);
    marker_ = marker.text;
    log_.add('+', M("Speichere neue Textmarke '%s' (%s Zeichen)",
                    {marker.shown(), std::to_string(marker_.size())}));
}

void Script::set_removal_script(std::string_view line) {
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));
    const Marked name = expand(line.substr(9), store_, kNameLimit);
    if (name.any(kOutside) || name.text.empty()) {
        log_.add('!', M("  Kein brauchbarer Name des Skripts zum Austragen. Zeile ignoriert."));
        return;
    }
    report_.removal_script = name.text;
    log_.add('+', M("Skript zum Austragen: '%s'", {name.shown()}));
    if (kept_ != nullptr && !settings_.debug && kept_->removal_script != name.text) {
        kept_->removal_script = name.text;
        if (!save_kept(*kept_).ok())
            log_.add('!', M("  Die Werte des Points können nicht aufbewahrt werden."));
    }
}

void Script::set_block_start(std::string_view line) {
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));
    std::string_view rest = line.substr(11);
    if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    const Marked text = expand(rest, store_, kNameLimit);
    block_start_ = is_blank_line(text.text) ? std::string() : text.text;
    if (block_start_.empty())
        log_.add('+', M("Blockanfang: die Zeile mit dem gesuchten Text"));
    else
        log_.add('+', M("Speichere neuen Blockanfang '%s'", {text.shown()}));
}

// Copies the old file into the rewrite with the new text at every marker line. True when
// a marker line was met.
bool Script::insert_at_markers(WriteKind kind, const std::string& text) {
    insertions_ = 0;
    OldLines lines(rw_.source());
    OldLine l;
    bool met = false;
    while (lines.next(l)) {
        if (!is_marker_line(l.head, marker_)) continue;
        met = true;
        rw_.copy(l.start - rw_.source_offset());
        const std::uint64_t text_length = l.length - l.end_length;
        // the marker line keeps its bytes, and a last line without a line end stays so
        const auto own_end = [&] { return l.end_length == 0 || rw_.copy(l.end_length); };
        switch (kind) {
            case WriteKind::Before:
                rw_.write(text);
                rw_.write(line_end_);
                rw_.copy(l.length);
                break;
            case WriteKind::After:
                rw_.copy(text_length);
                if (l.end_length > 0) {
                    rw_.copy(l.end_length);
                    rw_.write(text);
                    rw_.write(line_end_);
                } else {
                    // behind a last line without a line end: the file keeps ending so
                    rw_.write(line_end_);
                    rw_.write(text);
                }
                break;
            case WriteKind::EndOfLine:
                rw_.copy(text_length);
                rw_.write(text);
                own_end();
                break;
            case WriteKind::BehindMarker:
                rw_.copy(marker_.size());
                rw_.write(text);
                rw_.copy(text_length - marker_.size());
                own_end();
                break;
        }
        ++insertions_;  // said once the change stands
    }
    if (lines.failed()) {
        read_failed_ = true;  // nothing half-copied may be put in place
        return false;
    }
    if (met) rw_.copy_rest();
    return met;
}

// The new text on a line of its own at the end of the new file.
void Script::append_line(const std::string& text) {
    if (!pending_) {
        // a file made anew keeps nothing of the old one
        open_end_ = false;
        if (!fresh_) {
            rw_.copy_rest();
            open_end_ = ends_open(rw_);
        }
        pending_ = true;
    }
    // behind a last line without a line end, the new line still stands on its own, and the
    // file keeps ending without one, as a removal of the line then gives back
    if (open_end_) {
        rw_.write(line_end_);
        rw_.write(text);
    } else {
        rw_.write(text);
        rw_.write(line_end_);
    }
}

void Script::report_fault(const platform::Status& why) {
    if (read_failed_)
        log_.add('!', M("  Fehler beim Lesen von '%s'. Zeile nicht ausgeführt.", {current_shown_}));
    else
        log_.add('!',
                 M("  Fehler beim Schreiben von '%s'. Zeile nicht geschrieben.", {temp_shown()}));
    if (!why.ok()) log_.add('!', "  " + why.message());
}

// Puts a finished change in place (in a rehearsal: drops it) and opens the file again for
// the next command. False when the change failed; the file is then as it was.
bool Script::finish_change() {
    pending_ = false;
    const bool existed = rw_.existed();  // the commit lets the old file go
    std::vector<int> lines;
    lines.swap(pending_lines_);
    bool done = true;
    if (faulted()) {
        report_fault(rw_.status());
        rw_.abandon();
        done = false;
    } else if (keeps_changes()) {
        const platform::Status s = rw_.commit();
        if (!s.ok()) {
            if (rw_.fault() == platform::Rewrite::Fault::Commit)
                log_.add('!', M("Umbenennen von '%s' nach '%s' fehlgeschlagen.",
                                {temp_shown(), current_shown_}));
            else
                report_fault(s);
            if (rw_.fault() == platform::Rewrite::Fault::Commit) log_.add('!', "  " + s.message());
            done = false;
        } else if (created_ || fresh_) {
            // the file stands now: from here on it is an existing one; a rehearsal undoes
            // it at its end
            if (settings_.debug && !rehearsal_file_ && fresh_ && existed)
                rehearsal_files_.push_back({current_name_, rw_.target(), current_shown_, true});
            else if (settings_.debug && created_)
                rehearsal_files_.push_back({current_name_, rw_.target(), current_shown_, false});
            rehearsal_file_ = rehearsal_file_ || settings_.debug;
            created_ = fresh_ = false;
        }
    } else {
        rw_.abandon();
    }
    read_failed_ = false;
    reopen();
    if (done) mark_done(lines);
    return done;
}

// Lines appended but not yet put in place go in place now.
void Script::settle() {
    if (pending_ || created_ || fresh_) finish_change();
}

void Script::write(std::string_view line, WriteKind kind, std::size_t word) {
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));
    std::string_view rest = line.substr(word);
    if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    const Marked text = expand(rest, store_);

    if (!has_current()) {
        log_.add('!', M("  Keine aktuelle Datei gewählt."));
        log_.add('!', M("  Zeile nicht ausgeführt."));
        return;
    }
    // a current file of that very name would be removed by its own temporary file
    if (platform::ascii_iequals(platform::base_part(rw_.target()), kTempName)) {
        log_.add('!', M("  Kann Temporär-Datei '%s' nicht erstellen. Zeile nicht "
                        "geschrieben.",
                        {temp_shown()}));
        return;
    }
    // a file made in this run is written whole again; in another one, finishing leaves
    // what stands already
    const bool cut = in_the_cut();
    if (!created_ && !fresh_) {
        if (done_before()) {
            log_.add('-', M("  Zeile %s ist bereits erledigt.", {std::to_string(line_no_)}));
            return;
        }
        if (cut && !pending_ && stands_already(kind, text.text)) {
            log_.add('-', M("  Die Zeile steht bereits an ihrem Platz."));
            mark_done({line_no_});
            return;
        }
    }
    log_.add('+', M("  Neue Zeile: '%s'", {text.shown()}));
    if (settings_.debug) say(M("\nNeue Zeile: '%s'...", {text.shown()}));

    const bool met = !append_ && insert_at_markers(kind, text.text);
    if (!met && !faulted()) {
        append_line(text.text);
        if (!faulted()) {
            log_.add('-', M("  Neue Zeile am Ende angefügt."));
            if (settings_.debug) say(M("\n...am Ende angefügt."));
        }
        append_ = true;
    }
    if (faulted()) {
        pending_lines_.clear();
        finish_change();
        // without the lines collected so far, only a file created empty may be appended to
        append_ = created_;
        return;
    }
    // the lines of further commands go to the end; a change at markers goes in place at
    // once, so that the next command works on the changed file; either is done once it
    // stands
    pending_lines_.push_back(line_no_);
    if (append_ || !finish_change()) return;
    // only what stands is said
    const Insertion insertion = insertion_of(kind);
    for (std::size_t i = 0; i < insertions_; ++i) {
        log_.add('-', M(insertion.log));
        if (settings_.debug) say(M(insertion.debug));
    }
}

// Copies the old file into the rewrite without the lines, blocks or texts to delete, and
// counts them. A last line without a line end takes the line end before it along, so the
// file ends as it did before a write command appended the line.
std::size_t Script::delete_lines(DeleteKind kind, const std::string& text) {
    OldLines lines(rw_.source());
    OldLine l;
    std::size_t count = 0;
    std::size_t before_end = 0;  // the line end of the line before the current one
    // Deletes the old bytes [from, to); `end_before` is the line end in front of `from`.
    const bool file_ends_open = ends_open(rw_);
    const auto drop = [&](std::uint64_t from, std::uint64_t to, std::size_t end_before) {
        if (to == rw_.source_size() && file_ends_open && end_before > 0 &&
            rw_.source_offset() + end_before <= from)
            from -= end_before;
        rw_.copy(from - rw_.source_offset());
        rw_.skip(to - from);
    };
    // "Loesche Block": a block begins with a line that begins like `opening` does, and ends
    // before the next such line, before a marker line, with the empty line behind it, or
    // at the file's end; it never reaches past any of them.
    const std::string opening(block_start_.empty() ? first_word(text) : block_start_);
    bool in_block = false;
    std::optional<std::uint64_t> opened;  // the latest block opening since a boundary
    std::size_t opened_end_before = 0;
    std::uint64_t block_from = 0;
    std::size_t block_end_before = 0;
    std::string whole;
    while (lines.next(l)) {
        const std::size_t end_before = before_end;
        before_end = l.end_length;
        switch (kind) {
            case DeleteKind::Lines:
                if (!begins_with_word(l.head, text)) break;
                drop(l.start, l.start + l.length, end_before);
                ++count;
                break;
            case DeleteKind::Block: {
                const bool blank = l.whole && is_blank_line(l.head);
                const bool marker = is_marker_line(l.head, marker_);
                const bool opens = begins_with_word(l.head, opening);
                if (in_block) {
                    if (blank) {
                        drop(block_from, l.start + l.length, block_end_before);
                        in_block = false;
                        opened.reset();
                        break;
                    }
                    if (!marker && !opens) break;
                    drop(block_from, l.start, block_end_before);
                    in_block = false;
                }
                if (blank || marker) {
                    opened.reset();
                    break;
                }
                if (opens) {
                    opened = l.start;
                    opened_end_before = end_before;
                }
                if (!begins_with_word(l.head, text)) break;
                if (!opened) {
                    // where the block begins cannot be told: nothing is deleted
                    block_unclear_ = true;
                    return 0;
                }
                in_block = true;
                block_from = *opened;
                block_end_before = opened_end_before;
                opened.reset();
                ++count;
                break;
            }
            case DeleteKind::Text: {
                if (!is_marker_line(l.head, marker_)) break;
                if (!lines.text_of(l, &whole)) {
                    read_failed_ = true;
                    return 0;
                }
                std::size_t removed = 0;
                const std::string kept =
                    without_words(std::string_view(whole).substr(marker_.size()), text, &removed);
                if (removed == 0) break;
                rw_.copy(l.start - rw_.source_offset());
                rw_.write(std::string_view(whole).substr(0, marker_.size()));
                rw_.write(kept);
                rw_.skip(l.length - l.end_length);
                count += removed;
                break;
            }
        }
    }
    if (lines.failed()) {
        read_failed_ = true;
        return 0;
    }
    if (in_block) drop(block_from, rw_.source_size(), block_end_before);
    if (count > 0) rw_.copy_rest();
    return count;
}

void Script::remove(std::string_view line, DeleteKind kind, std::size_t word) {
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));
    std::string_view rest = line.substr(word);
    if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    const Marked text = expand(rest, store_, kNameLimit);

    if (!has_current()) {
        log_.add('!', M("  Keine aktuelle Datei gewählt."));
        log_.add('!', M("  Zeile nicht ausgeführt."));
        return;
    }
    // an empty text would take every line
    if (is_blank_line(text.text)) {
        log_.add('!', M("  Kein Text zum Löschen angegeben. Zeile nicht ausgeführt."));
        return;
    }
    if (platform::ascii_iequals(platform::base_part(rw_.target()), kTempName)) {
        log_.add('!', M("  Kann Temporär-Datei '%s' nicht erstellen. Zeile nicht "
                        "ausgeführt.",
                        {temp_shown()}));
        return;
    }
    (void)in_the_cut();  // a deletion done twice deletes nothing more
    if (!created_ && !fresh_ && done_before()) {
        log_.add('-', M("  Zeile %s ist bereits erledigt.", {std::to_string(line_no_)}));
        return;
    }
    // the lines appended so far are part of the file the deletion works on
    settle();
    if (!has_current()) return;
    block_unclear_ = false;
    const std::size_t count = delete_lines(kind, text.text);
    if (block_unclear_) {
        log_.add('!', M("  Der Block mit '%s' hat keinen erkennbaren Anfang (keine Zeile '%s' "
                        "davor). Nichts gelöscht.",
                        {text.shown(), block_start_.empty() ? first_word(text.shown())
                                                            : std::string_view(block_start_)}));
        rw_.abandon();
        reopen();
        return;
    }
    if (faulted()) {
        finish_change();
        return;
    }
    if (count == 0) {
        // nothing there is nothing to do: a removal that broke off can be run again
        log_.add('?', M("  Nichts zu löschen gefunden: '%s'", {text.shown()}));
        mark_done({line_no_});
        return;
    }
    const std::string what =
        kind == DeleteKind::Text    ? M("  %s-mal gelöscht.", {std::to_string(count)})
        : kind == DeleteKind::Block ? M("  %s Block/Blöcke gelöscht.", {std::to_string(count)})
                                    : M("  %s Zeile(n) gelöscht.", {std::to_string(count)});
    pending_lines_.push_back(line_no_);
    if (finish_change()) {
        log_.add('-', what);
        if (settings_.debug) say("\n" + what);
    }
}

std::string Script::temp_shown() const {
    return platform::dir_part(current_shown_) + kTempName;
}

void Script::put_in_place() {
    if (!current_name_.empty()) {
        settle();
        rw_.abandon();
    }
    (void)folder_lock_.close();
}

void Script::start(std::string_view line) {
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));
    // the started program sees the file as the script left it
    put_in_place();
    append_ = created_ = rehearsal_file_ = false;
    current_name_.clear();
    (void)in_the_cut();  // a companion asked again finds its entry there
    if (done_before() && !settings_.debug) {
        log_.add('-', M("  Zeile %s ist bereits erledigt: nicht noch einmal gestartet.",
                        {std::to_string(line_no_)}));
        return;
    }
    // every started program learns whether this is a rehearsal (then it changes nothing),
    // and whether what it is asked to add may be there already, or what it is asked to
    // take off gone already (finishing a road, taking a point off)
    const bool converging = settings_.finish != 0 || settings_.remove != 0;
    const platform::EnvList env = {{"QUILDAR_DRYRUN", settings_.debug ? "1" : "0"},
                                   {"QUILDAR_IDEMPOTENT", converging ? "1" : "0"}};
    const Started started = start_program(expand(line.substr(7), store_), env, log_);
    if (started.ran) report_.started.push_back({started.program, started.code});
    if (started.ran && started.code == 0) mark_done({line_no_});
}

void Script::refuse_block() {
    log_.add('!', M("Maximal 9 verschachtelte Blöcke sind erlaubt!"));
    log_.add('!', M("Zeile ignoriert, WENN-Block ausgeführt."));
}

void Script::open_block(std::string_view line) {
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));
    if (blocks_.full()) {
        refuse_block();
        return;
    }
    blocks_.open(true);  // skipped until the condition is found true
    const Marked text = expand(skip_blanks_tabs(line.substr(5)), store_);
    const std::optional<Condition> condition = parse_condition(text);
    if (!condition) {
        log_.add('!', M("  Falsche WENN-Syntax, WENN-Block nicht ausgeführt."));
        return;
    }
    if (holds(*condition, log_)) {
        blocks_.run_innermost();
        log_.add('-', M("  Bedingung ist erfüllt."));
    } else {
        log_.add('-', M("  Bedingung ist nicht erfüllt."));
    }
}

}  // namespace quildar
