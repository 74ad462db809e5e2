#include "script.h"

#include <algorithm>
#include <cstring>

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
    platform::LineReader reader(script);
    std::string raw;
    // a last line without a line end is not executed
    while (reader.line(raw, false) && raw.back() == '\n') {
        const std::string_view line = prepare_line(raw);
        if (!line.empty() && (line[0] == ';' || line[0] == '#')) continue;
        const std::size_t errors_before = log_.errors();
        run_line(line);
        if (log_.errors() != errors_before) report_.failed_lines.emplace_back(line);
    }
    const std::size_t errors_before = log_.errors();
    // a script that cannot be read to its end must not look like a finished one
    if (!reader.status().ok())
        log_.add('!',
                 M("Fehler beim Lesen von '%s', Autokonfiguration abgebrochen.", {script.name()}));
    put_in_place();
    // a rehearsal leaves no file behind that it made
    for (const Made& made : rehearsal_files_) {
        if (platform::remove_file(made.name, true).ok())
            log_.add('-', M("Probe: Datei '%s' wieder entfernt.", {made.shown}));
        else
            log_.add('!', M("Probe: Datei '%s' kann nicht entfernt werden.", {made.shown}));
    }
    if (log_.errors() != errors_before) report_.failed_lines.push_back(M("(Ende des Skripts)"));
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
        select_file(line);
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

platform::RewriteOptions edit_options(bool may_create) {
    platform::RewriteOptions o;
    o.temp_name = kTempName;
    o.may_create = may_create;
    o.new_mode = 0600;  // the companions' control files hold passwords
    return o;
}

// The line end a file already uses: the first one found; "\r\n" when it has none.
std::string line_end_of(platform::File& file) {
    OldLines lines(file);
    OldLine l;
    while (lines.next(l))
        if (l.end_length > 0) return l.end_length == 2 ? "\r\n" : "\n";
    return "\r\n";
}

// True when the old file is not empty and its last byte is no line feed.
bool ends_open(platform::Rewrite& rw) {
    char c = '\n';
    return rw.existed() && rw.source_size() > 0 &&
           rw.source().pread_exact(&c, 1, rw.source_size() - 1).ok() && c != '\n';
}

}  // namespace

bool ScriptReport::failed() const {
    if (!failed_lines.empty()) return true;
    for (const auto& s : started)
        if (s.code != 0) return true;
    return false;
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
            const platform::Status s = rw_.open(name, edit_options(false));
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
        const platform::Status s = rw_.open(name, edit_options(true));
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
    if (!rw_.open(current_name_, edit_options(false)).ok()) {
        (void)folder_lock_.close();
        current_name_.clear();
        return false;
    }
    return true;
}

void Script::select_file(std::string_view line) {
    put_in_place();
    append_ = created_ = rehearsal_file_ = false;
    current_name_.clear();
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));

    const Marked name = expand(line.substr(6), store_, kNameLimit);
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
    if (!name.text.empty() && name.text.find('\0') == std::string::npos &&
        open_current(name.text)) {
        current_name_ = name.text;
        current_shown_ = shown;
        if (created_) {
            line_end_ = "\r\n";
            append_ = true;
            // a rehearsal writes the files it creates, for the programs it starts to read
            rehearsal_file_ = settings_.debug;
            const std::string text = M("Erstelle neue Datei '%s'", {shown});
            log_.add('-', text);
            say("\n" + text + "...");
        } else {
            line_end_ = line_end_of(rw_.source());
            rehearsal_file_ =
                settings_.debug && std::any_of(rehearsal_files_.begin(), rehearsal_files_.end(),
                                               [&](const Made& m) { return m.name == name.text; });
            const std::string text = M("Bearbeite Datei '%s'", {shown});
            log_.add('-', text);
            say("\n" + text + "...");
        }
        return;
    }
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

// Copies the old file into the rewrite with the new text at every marker line. True when
// a marker line was met.
bool Script::insert_at_markers(WriteKind kind, const std::string& text) {
    const Insertion insertion = insertion_of(kind);
    OldLines lines(rw_.source());
    OldLine l;
    bool met = false;
    while (lines.next(l)) {
        if (!is_marker_line(l.head, marker_)) continue;
        met = true;
        rw_.copy(l.start - rw_.source_offset());
        const std::uint64_t text_length = l.length - l.end_length;
        // the marker line keeps its bytes; a line end it lacks is the file's own
        const auto own_end = [&] {
            if (l.end_length > 0) return rw_.copy(l.end_length);
            return rw_.write(line_end_);
        };
        switch (kind) {
            case WriteKind::Before:
                rw_.write(text);
                rw_.write(line_end_);
                rw_.copy(l.length);
                break;
            case WriteKind::After:
                rw_.copy(text_length);
                own_end();
                rw_.write(text);
                rw_.write(line_end_);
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
        log_.add('-', M(insertion.log));
        if (settings_.debug) say(M(insertion.debug));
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
        rw_.copy_rest();
        // behind a last line without a line end, the new line still stands on its own
        if (ends_open(rw_)) rw_.write(line_end_);
        pending_ = true;
    }
    rw_.write(text);
    rw_.write(line_end_);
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
        } else if (created_) {
            // the file stands now: from here on it is an existing one
            if (settings_.debug) rehearsal_files_.push_back({current_name_, current_shown_});
            created_ = false;
        }
    } else {
        rw_.abandon();
    }
    read_failed_ = false;
    reopen();
    return done;
}

// Lines appended but not yet put in place go in place now.
void Script::settle() {
    if (pending_ || created_) finish_change();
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
    log_.add('+', M("  Neue Zeile: '%s'", {text.shown()}));
    if (settings_.debug) say(M("\nNeue Zeile: '%s'...", {text.shown()}));

    const bool met = !append_ && insert_at_markers(kind, text.text);
    if (!met && !faulted()) {
        append_line(text.text);
        log_.add('-', M("  Neue Zeile am Ende angefügt."));
        if (settings_.debug) say(M("\n...am Ende angefügt."));
        append_ = true;
    }
    if (faulted()) {
        finish_change();
        // without the lines collected so far, only a file created empty may be appended to
        append_ = created_;
        return;
    }
    // the lines of further commands go to the end; a change at markers goes in place at
    // once, so that the next command works on the changed file
    if (!append_) finish_change();
}

std::size_t Script::delete_lines(DeleteKind kind, const std::string& text) {
    OldLines lines(rw_.source());
    OldLine l;
    std::size_t count = 0;
    std::uint64_t block_start = 0;  // where the block of the current line begins
    bool deleting_block = false;
    std::string whole;
    while (lines.next(l)) {
        const bool blank = l.whole && is_blank_line(l.head);
        switch (kind) {
            case DeleteKind::Lines:
                if (!begins_with_word(l.head, text)) break;
                rw_.copy(l.start - rw_.source_offset());
                rw_.skip(l.length);
                ++count;
                break;
            case DeleteKind::Block:
                if (deleting_block) {
                    // the block goes up to and with the empty line behind it
                    if (blank) {
                        rw_.skip(l.start + l.length - rw_.source_offset());
                        deleting_block = false;
                        block_start = l.start + l.length;
                    }
                    break;
                }
                if (blank) {
                    block_start = l.start + l.length;
                    break;
                }
                if (!begins_with_word(l.head, text)) break;
                rw_.copy(block_start - rw_.source_offset());
                deleting_block = true;
                ++count;
                break;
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
    if (deleting_block) rw_.skip(rw_.source_size() - rw_.source_offset());
    if (lines.failed()) {
        read_failed_ = true;
        return 0;
    }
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
    // the lines appended so far are part of the file the deletion works on
    settle();
    if (!has_current()) return;
    const std::size_t count = delete_lines(kind, text.text);
    if (faulted()) {
        finish_change();
        return;
    }
    if (count == 0) {
        log_.add('?', M("  Nichts zu löschen gefunden: '%s'", {text.shown()}));
        return;
    }
    const std::string what =
        kind == DeleteKind::Text    ? M("  %s-mal gelöscht.", {std::to_string(count)})
        : kind == DeleteKind::Block ? M("  %s Block/Blöcke gelöscht.", {std::to_string(count)})
                                    : M("  %s Zeile(n) gelöscht.", {std::to_string(count)});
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
    // every started program learns whether this is a rehearsal: then it changes nothing
    const platform::EnvList env = {{"QUILDAR_DRYRUN", settings_.debug ? "1" : "0"}};
    const Started started = start_program(expand(line.substr(7), store_), env, log_);
    if (started.ran) report_.started.push_back({started.program, started.code});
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
