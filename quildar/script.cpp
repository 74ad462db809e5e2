#include "script.h"

#include "outside.h"
#include "platform/console.h"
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
        if (istarts_with(line, "Ende Wenn")) {
            if (!blocks_.close()) log_.add('!', M("'Ende Wenn' ohne zuzuordnendes Wenn!"));
            if (!blocks_.running()) continue;
        } else if (!blocks_.running()) {
            // a block inside a skipped one is skipped as well, unread, so that its own
            // "Ende Wenn" closes it
            if (istarts_with(line, "Wenn ")) {
                if (blocks_.full())
                    refuse_block();
                else
                    blocks_.open(true);
            }
            continue;
        }
        dispatch(line);
    }
    // a script that cannot be read to its end must not look like a finished one
    if (!reader.status().ok())
        log_.add('!',
                 M("Fehler beim Lesen von '%s', Autokonfiguration abgebrochen.", {script.name()}));
    put_in_place();
}

void Script::dispatch(std::string_view line) {
    if (istarts_with(line, "Datei ")) {
        select_file(line);
    } else if (istarts_with(line, "Schreibe")) {
        write(line, WriteKind::Before, 8);
    } else if (istarts_with(line, "Naechste Zeile")) {
        write(line, WriteKind::After, 14);
    } else if (istarts_with(line, "Ende Zeile")) {
        write(line, WriteKind::EndOfLine, 10);
    } else if (istarts_with(line, "Anfuegen")) {
        write(line, WriteKind::BehindMarker, 8);
    } else if (istarts_with(line, "Starte ")) {
        start(line);
    } else if (istarts_with(line, "Textmarke ")) {
        set_marker(line);
    } else if (istarts_with(line, "Wenn ")) {
        open_block(line);
    } else if (istarts_with(line, "Ende Wenn")) {
        log_.add('-', M("- Ende WENN-Block"));
    } else {
        log_.add('?', M("Zeile '%s' ignoriert", {line}));
    }
}

void Script::select_file(std::string_view line) {
    put_in_place();
    append_ = created_ = false;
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
        platform::write_out("\n" + text);
        return;
    }
    if (name.text.find('\0') == std::string::npos) {
        // runs editing files in one folder share the temporary name: they take turns
        const std::string folder = platform::dir_part(name.text);
        if (platform::File::open(folder.empty() ? "." : folder, platform::kRead, &folder_lock_)
                .ok())
            (void)folder_lock_.lock(platform::Lock::Exclusive, true);

        platform::FileInfo info;
        const bool exists = platform::stat_file(name.text, &info).ok();
        if (exists && info.is_regular &&
            platform::File::open(name.text, platform::kRead, &current_).ok()) {
            current_name_ = name.text;
            current_shown_ = shown;
            line_end_ = platform::line_end_of_file(name.text);
            const std::string text = M("Bearbeite Datei '%s'", {shown});
            log_.add('-', text);
            platform::write_out("\n" + text + "...");
            return;
        }
        // a file that exists but cannot be read is never emptied by creating it anew
        if (!exists &&
            platform::File::open(
                name.text, platform::kWrite | platform::kCreate | platform::kExclusive, &current_)
                .ok()) {
            current_name_ = name.text;
            current_shown_ = shown;
            line_end_ = "\r\n";
            append_ = created_ = true;
            const std::string text = M("Erstelle neue Datei '%s'", {shown});
            log_.add('-', text);
            platform::write_out("\n" + text + "...");
            return;
        }
    }
    (void)folder_lock_.close();
    const std::string text =
        M("  '%s' kann nicht geöffnet werden. Datei-Angabe ignoriert.", {shown});
    log_.add('!', text);
    platform::write_out("\n" + text);
}

void Script::set_marker(std::string_view line) {
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));
    const Marked marker = expand(line.substr(10), store_, kNameLimit);
    marker_ = marker.text;
    log_.add('+', M("Speichere neue Textmarke '%s' (%s Zeichen)",
                    {marker.shown(), std::to_string(marker_.size())}));
}

bool Script::copy_with_markers(WriteKind kind, const Marked& text, TextOut& out) {
    if (!current_.seek(0).ok()) {
        copy_failed_ = true;
        return false;
    }
    const Insertion insertion = insertion_of(kind);
    platform::LineReader reader(current_);
    std::string raw;
    bool met = false;
    while (reader.line(raw, false)) {
        const SplitLine l = split_line(raw);
        if (!is_marker_line(l.text, marker_)) {
            out.write(raw);
            continue;
        }
        out.write(at_marker(kind, l, marker_, text.text, line_end_));
        met = true;
        log_.add('-', M(insertion.log));
        if (settings_.debug) platform::write_out(M(insertion.debug));
    }
    copy_failed_ = !reader.status().ok();
    return met;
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
    if (temp_name_.empty()) {
        const std::string name = platform::dir_part(current_name_) + kTempName;
        // a current file of that very name would be emptied by its own temporary file; a
        // leftover one is removed and the new one made afresh, so that a link planted in
        // its place cannot lead the writes elsewhere
        if (iequals(platform::base_part(current_name_), kTempName) ||
            !platform::remove_file(name, true).ok() ||
            !platform::File::open(name, platform::kWrite | platform::kCreate | platform::kExclusive,
                                  &temp_, 0600)
                 .ok()) {
            log_.add('!', M("  Kann Temporär-Datei '%s' nicht erstellen. Zeile nicht "
                            "geschrieben.",
                            {temp_shown()}));
            return;
        }
        temp_name_ = name;
        temp_ends_open_ = false;
    }
    log_.add('+', M("  Neue Zeile: '%s'", {text.shown()}));
    if (settings_.debug) platform::write_out(M("\nNeue Zeile: '%s'...", {text.shown()}));

    TextOut out(temp_);
    copy_failed_ = false;
    const bool met = !append_ && copy_with_markers(kind, text, out);
    if (!copy_failed_ && !met) {
        if (out.last() >= 0) temp_ends_open_ = out.last() != '\n';
        // the new line stands on a line of its own, also behind a last line without an end
        if (temp_ends_open_) out.write(line_end_);
        out.write(text.text);
        out.write(line_end_);
        log_.add('-', M("  Neue Zeile am Ende angefügt."));
        if (settings_.debug) platform::write_out(M("\n...am Ende angefügt."));
        append_ = true;
    }
    if (copy_failed_ || !out.flush()) {
        log_.add('!',
                 M("  Fehler beim Schreiben von '%s'. Zeile nicht geschrieben.", {temp_shown()}));
        drop_temp();
        return;
    }
    if (out.last() >= 0) temp_ends_open_ = out.last() != '\n';
    if (append_) return;  // the temporary file collects the lines of further commands

    // put the change in place at once, so that the next command works on the changed file
    const bool closed = temp_.close().ok();
    if (settings_.debug || !closed) {
        if (!closed) report_failed_write();
        (void)platform::remove_file(temp_name_, true);
    } else {
        (void)current_.close();
        replace_current();
        if (!platform::File::open(current_name_, platform::kRead, &current_).ok())
            current_name_.clear();
    }
    temp_name_.clear();
}

void Script::report_failed_write() {
    log_.add('!', M("  Fehler beim Schreiben von '%s'. Zeile nicht geschrieben.", {temp_shown()}));
}

// Puts the closed temporary file in place of the current file; when that fails, the
// current file stays as it was and the temporary file goes.
void Script::replace_current() {
    if (platform::replace_file(temp_name_, current_name_).ok()) return;
    log_.add('!',
             M("Umbenennen von '%s' nach '%s' fehlgeschlagen.", {temp_shown(), current_shown_}));
    (void)platform::remove_file(temp_name_, true);
}

std::string Script::temp_shown() const {
    return platform::dir_part(current_shown_) + kTempName;
}

void Script::drop_temp() {
    (void)temp_.close();
    (void)platform::remove_file(temp_name_, true);
    temp_name_.clear();
    // without the copy in the temporary file, only a file created empty may be appended to
    append_ = created_;
}

void Script::put_in_place() {
    if (!current_name_.empty()) (void)current_.close();
    if (!temp_name_.empty()) {
        const bool closed = temp_.close().ok();
        if (settings_.debug || !closed) {
            if (!closed) report_failed_write();
            (void)platform::remove_file(temp_name_, true);
        } else {
            replace_current();
        }
        temp_name_.clear();
    }
    (void)folder_lock_.close();
}

void Script::start(std::string_view line) {
    log_.add('+', M("  Bearbeite Zeile '%s'", {line}));
    // the started program sees the file as the script left it
    put_in_place();
    append_ = created_ = false;
    current_name_.clear();
    start_program(expand(line.substr(7), store_), log_);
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
