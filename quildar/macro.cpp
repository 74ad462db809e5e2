/*
 * Runs the statements of a macro file one by one against the variable store. One statement chooses
 * a text file, others search it for a line beginning with a key and store what follows, marked as
 * coming from outside. The chosen file, the read position, the separator and the last key carry
 * over from one statement to the next, so their order matters. Problems are logged and skipped;
 * only a required value that is empty ends the reading with false.
 */
#include "macro.h"

#include <memory>
#include <optional>

#include "args.h"
#include "console_out.h"
#include "expand.h"
#include "numbers.h"
#include "outside.h"
#include "platform/ascii.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/lines.h"
#include "platform/path.h"
#include "text.h"

namespace quildar {
namespace {

inline constexpr std::size_t kSeparatorLimit = 7;

enum class Target { Password, Point, N };

// Holds the state between statements. reader_ is null while no search file is open, and search()
// then refuses to work; it reads from file_, so the two are changed together in select().
class MacroReader {
  public:
    MacroReader(Store& store, Log& log) : store_(store), log_(log) {}

    // False when a value that the macro file requires is missing: the run then ends.
    bool statement(std::string_view line) {
        // The keywords are matched case-blind and include their blank, so "Datei" with nothing
        // behind it ends up as an unknown statement.
        if (platform::ascii_istarts_with(line, "Datei ")) {
            select(line.substr(6));
        } else if (platform::ascii_istarts_with(line, "Benoetigt ")) {
            return require(line);
        } else if (platform::ascii_istarts_with(line, "Trennung ")) {
            separate(line.substr(9));
        } else if (platform::ascii_istarts_with(line, "$PWD") &&
                   line.find("$=", 4) != std::string_view::npos) {
            // the number is read behind the upper-case form only
            std::optional<std::int32_t> n;
            // read_int stops at the "$" behind the number: "$PWD4$=" gives 4. In lower case `n`
            // stays empty and search() refuses the line.
            if (line.substr(0, 4) == "$PWD") n = read_int(line.substr(4));
            // "$PWD4$=" is seven characters long, so the key begins at index 7.
            search(line, Target::Password, n, line.size() > 7 ? line.substr(7) : "");
        } else if (platform::ascii_istarts_with(line, "$PNT$")) {
            // The number is not used for the point; 0 only fills the parameter.
            search(line, Target::Point, 0, line.size() > 6 ? line.substr(6) : "");
        } else if (platform::ascii_istarts_with(line, "$N") &&
                   line.find("$=", 3) != std::string_view::npos) {
            std::optional<std::int32_t> n;
            if (line[1] == 'N') n = read_int(line.substr(2));
            // The key begins behind the "$=" that was found, as the number may have one digit or
            // two: in "$N12$=Name" that is at 4, so the key starts at 6.
            search(line, Target::N, n, line.substr(line.find("$=", 3) + 2));
        } else {
            log_.add('!', M("  - Unbekannte Anweisung: '%s'", {line}));
            log_.add('!', M("  Dateiangabe ignoriert"));
        }
        return true;
    }

  private:
    // The text behind the keyword is expanded with the values stored so far, so the statement must
    // come after the searches it checks. A result of blanks only counts as missing. The messages
    // show the text unexpanded.
    bool require(std::string_view line) {
        log_.add('-', M("  Bearbeite Zeile '%s'", {line}));
        const std::string_view what = skip_blanks_tabs(line.substr(10));
        if (!trim_blanks(expand(what, store_).text).empty()) return true;
        const std::string text =
            M("Kein Wert für '%s' gefunden: kein neuer Point, keine "
              "Pointnummer vergeben.",
              {what});
        log_.add('!', text);
        say("\n" + text + "\n");
        return false;
    }

    void ignore_file() {
        log_.add('!', M("  Dateiangabe ignoriert"));
        name_.clear();
    }

    // Drops the old search file before looking at the new pattern, so after a failed choice later
    // searches are refused instead of running on the previous file. The reader goes before its
    // file is closed, because it was built on it.
    void select(std::string_view rest) {
        reader_.reset();
        (void)file_.close();
        name_.clear();

        const Marked pattern = expand(skip_blanks_tabs(rest), store_, kNameLimit);
        // System calls take a name only up to its first NUL, so a pattern with one in it would
        // name something other than what was checked.
        if (outside_adds_directory(pattern) || pattern.text.find('\0') != std::string::npos) {
            log_.add('!', M("  Dateiname '%s' führt mit Werten aus durchsuchten Dateien aus "
                            "dem Verzeichnis.",
                            {pattern.shown()}));
            ignore_file();
            return;
        }
        if (auto found = platform::find_first(pattern.text)) {
            name_ = platform::dir_part(pattern.text) + *found;
        } else {
            log_.add('?', M("  Keine zu '%s' passende Datei gefunden.", {pattern.shown()}));
            ignore_file();
        }
        // a name made of outside values is no secret, but one built from a password is
        Marked shown_name(name_);
        if (pattern.any(kSecret)) shown_name = Marked(std::string(name_.size(), '*'));
        log_.add('+', M("- Durchsuche nach Macros: '%s'", {shown_name.text}));
        // A pattern without a match comes through here as well, with an empty name_, and gets this
        // second warning.
        if (name_.empty() || !platform::is_regular_file(name_) ||
            !platform::File::open(name_, platform::kRead, &file_).ok()) {
            log_.add('?', M("  Kann Datei nicht öffnen"));
            ignore_file();
            return;
        }
        // A new reader begins at the top of the file, so a key repeated after a new "Datei" line
        // is searched from the start.
        reader_ = std::make_unique<platform::LineReader>(file_);
    }

    void separate(std::string_view rest) {
        rest = trim_blanks(rest);
        // The first and last characters are cut off whatever they are; they are meant to be the
        // quotes. With fewer than two characters the separator becomes empty, and keys are then
        // matched without one.
        separator_ = rest.size() < 2 ? std::string() : std::string(rest.substr(1, rest.size() - 2));
        if (separator_.size() > kSeparatorLimit) separator_.resize(kSeparatorLimit);
        log_.add('+', M("Neues Trennzeichen für Schlüsselwörter: '%s'", {separator_}));
    }

    // Looks from the current position for the next line that begins with key and separator, and
    // stores the rest of it in the target. The number is checked before anything is read.
    void search(std::string_view line, Target target, std::optional<std::int32_t> n,
                std::string_view key_text) {
        log_.add('-', M("  Bearbeite Zeile '%s'", {line}));
        if (name_.empty() || !reader_) {
            log_.add('!', M("  - Keine aktuelle Macro-Datei ausgewählt!"));
            return;
        }
        // The key is replaced even if the number turns out to be out of range below, so such a
        // line also counts as the previous search. The separator is part of the comparison: a
        // changed one makes it a different key.
        const std::string previous = std::move(key_);
        key_ = std::string(trim_blanks(key_text)) + separator_;

        const std::string number = std::to_string(n.value_or(0));
        if (target == Target::Password && (!n || *n < 1 || *n > Store::kPasswords)) {
            log_.add('?', M("  - Zeile enthält Verweis auf $PWD%s$", {number}));
            log_.add('!', M("    Gültiger Wertebereich $PWD1$ bis $PWD4$, Zeile ignoriert"));
            return;
        }
        if (target == Target::N && (!n || *n < 1 || *n > Store::kTopN)) {
            log_.add('?', M("  - Zeile enthält Verweis auf $N%s$", {number}));
            log_.add('!', M("    Gültiger Wertebereich $N1$ bis $N%s$, Zeile ignoriert",
                            {std::to_string(Store::kTopN)}));
            return;
        }
        switch (target) {
            case Target::Password:
                log_.add('-', M("  - Suche nach '%s', speichere in $PWD%s$", {key_, number}));
                break;
            case Target::Point:
                log_.add('-', M("  - Suche nach '%s', speichere in $PNT$", {key_}));
                break;
            case Target::N:
                log_.add('-', M("  - Suche nach '%s', speichere in $N%s$", {key_, number}));
                break;
        }

        // the same key again goes on behind the last hit
        if (!platform::ascii_iequals(key_, previous)) (void)reader_->rewind();
        std::optional<std::string> value;
        std::string raw;
        while (reader_->line(raw, false)) {
            const std::string_view candidate = prepare_line(raw);
            if (platform::ascii_istarts_with(candidate, key_)) {
                value = std::string(outside_value(candidate.substr(key_.size())));
                break;
            }
        }
        if (!value) {
            log_.add('!', M("  - Konnte Suchbegriff nicht finden"));
            // A miss empties the N value, while a password or the point number keeps what it had
            // before.
            if (target == Target::N) store_.set_n(*n, "", false);
            return;
        }
        switch (target) {
            case Target::Password:
                // The `true` marks the value as an outside one, which the checks on file names
                // depend on later.
                store_.set_password(*n, *value, true);
                log_.add('+', M("  - Speichere '%s'", {masked(store_.password(*n).text)}));
                break;
            case Target::Point:
                // Text that does not begin with a number, or one beyond 32 bits, leaves the old
                // point number in place; the log line shows the number that now holds.
                if (auto p = read_unsigned(*value)) store_.point = *p;
                log_.add('+', M("  - Speichere %s", {std::to_string(store_.point)}));
                break;
            case Target::N:
                store_.set_n(*n, *value, true);
                log_.add('+', M("  - Speichere '%s'", {store_.n(*n).text}));
                break;
        }
    }

    Store& store_;
    Log& log_;
    platform::File file_;
    std::unique_ptr<platform::LineReader> reader_;
    std::string name_;
    std::string separator_ = "=";
    // The last key searched, with its separator already appended.
    std::string key_;
};

}  // namespace

// The cast matters for bytes from 0x80 up, such as CP437 umlauts: as negative chars they would end
// the value. "Meier", a tab and "x" give "Meier". The result is a view into `rest` and lives no
// longer than that text.
std::string_view outside_value(std::string_view rest) {
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (static_cast<unsigned char>(rest[i]) < 0x20) return rest.substr(0, i);
    return rest;
}

// A macro file that cannot be opened is reported but returns true, so the run goes on with the
// store as it is. False comes only from a "Benoetigt" statement, and the lines behind it are then
// not read.
bool read_macro_file(const std::string& name, Store& store, Log& log) {
    platform::File file;
    if (!platform::is_regular_file(name) ||
        !platform::File::open(name, platform::kRead, &file).ok()) {
        const std::string text = M("- Kann Macro-Datei '%s' nicht öffnen.", {name});
        log.add('!', text);
        say("\n" + text + ".");
        return true;
    }
    MacroReader reader(store, log);
    platform::LineReader lines(file);
    std::string raw;
    while (lines.line(raw, false)) {
        const std::string_view line = prepare_line(raw);
        if (line.empty() || line[0] == ';') continue;
        if (!reader.statement(line)) return false;
    }
    // The loop ends in the same way at the end of the file and on a read error; only the status
    // tells them apart. Values stored before the error stay.
    if (!lines.status().ok())
        log.add('!', M("- Fehler beim Lesen der Macro-Datei '%s', Rest ignoriert.", {name}));
    return true;
}

}  // namespace quildar
