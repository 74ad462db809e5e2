#include "run.h"

#include <optional>

#include "args.h"
#include "console_out.h"
#include "kept.h"
#include "log.h"
#include "macro.h"
#include "passwords.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "registry.h"
#include "script.h"
#include "settings.h"
#include "store.h"
#include "text.h"
#include "version.h"

namespace quildar {
namespace {

void print_banner() {
    say(
        M("\n%s - Pointnummer, Passwörter und Autokonfiguration für einen "
          "neuen Point.\n",
          {kVersion}));
}

const char* const kHelpLines[] = {
    "\nKommandozeilenparameter:\n",
    "\n-c      Automatische Konfiguration anhand von QUILDAR.CFG",
    "\n-cfg:   Ändern des Namens von QUILDAR.CFG",
    "\n-m      Makros einlesen aus QUILDAR.MAC",
    "\n-macro: Ändern des Namens von QUILDAR.MAC",
    "\n-nx:    Makro $Nx$ aus Kommandozeile auslesen.",
    "\n-pnt:   Pointnummer aus Kommandozeile auslesen.",
    "\n-pwd:   Passwort aus der Kommandozeile auslesen.",
    "\n-l:     Namen des LOGFiles (QUILDAR.LOG) ändern.",
    "\n-scrn   Debug-Modus, Ergebnisse werden auf dem Bildschirm ausgegeben.\n",
};

void print_help() {
    for (const char* line : kHelpLines) say(M(line));
}

// --help and --version, as every program of the suite answers them: on standard output,
// nothing written, not even the log.
std::optional<Exit> conventions(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (a == "--version") {
            say(std::string(kVersion) + "\n");
            return Exit::Ok;
        }
        if (a == "--help") {
            say(
                M("%s - Pointnummer, Passwörter und Autokonfiguration für einen neuen "
                  "Point.\n\nAufruf: quildar [Parameter]\n",
                  {kVersion}));
            print_help();
            say(
                M("-del:   Pointnummer aus QUILDAR.TXT austragen (nach dem Skript).\n"
                  "-std:   Präfix der Standardpasswörter.\n"
                  "--help, --version\n"));
            return Exit::Ok;
        }
    }
    return std::nullopt;
}

// What a run did, for its end.
struct Outcome {
    std::optional<Exit> early;      // the run ended before the script: this code
    bool numbered = false;          // a point number was given out (or taken out)
    bool registry_changed = false;  // QUILDAR.TXT holds the new number, or lost the old one
    bool result_lost = false;       // the result line is not in the log
    ScriptReport script;
};

Exit registry_exit(RegistryResult r) {
    switch (r) {
        case RegistryResult::Done:
            break;
        case RegistryResult::NoneFree:
            return Exit::NoneFree;
        case RegistryResult::CannotWrite:
            return Exit::CannotWrite;
        case RegistryResult::CannotRead:
            return Exit::CannotRead;
        case RegistryResult::NotListed:
            return Exit::NotListed;
    }
    return Exit::Ok;
}

// Opens the script, or says why not.
bool open_script(const Settings& settings, platform::File* script, Log& log) {
    if (platform::is_regular_file(settings.script_name) &&
        platform::File::open(settings.script_name, platform::kRead, script).ok()) {
        log.add('+', M("Autokonfiguration aktiviert."));
        return true;
    }
    // a number given out for a script that never runs would be a point nobody set up:
    // the run ends here
    say(
        M("\n%s kann nicht im aktuellen Verzeichnis geöffnet werden.\nKommandozeilenparameter "
          "-c: Programmende, keine Pointnummer vergeben.\n",
          {settings.script_name}));
    log.add('!', M("Die Configdatei kann nicht geöffnet werden, Programmende."));
    log.add('!', M("Keine Pointnummer vergeben."));
    return false;
}

// A removal or a finish that cannot name its point, or a removal that would run the add
// script, ends before anything is read or changed.
std::optional<Exit> refuse_early(const Settings& settings, FileLog& log) {
    std::optional<Exit> code;
    std::string text;
    if (settings.bad_number) {
        const std::size_t colon = settings.bad_number->find(':');
        code = Exit::BadNumber;
        text =
            M("%s braucht eine Pointnummer von 1 bis 65535, nicht '%s'. Nichts geändert.",
              {settings.bad_number->substr(0, colon + 1), settings.bad_number->substr(colon + 1)});
    } else if (settings.remove != 0 && settings.finish != 0) {
        code = Exit::BadNumber;
        text = M("-del: und -weiter: gehen nicht zusammen. Nichts geändert.");
    } else if (settings.remove != 0 && settings.autoconfig && !settings.script_given) {
        code = Exit::NoRemovalScript;
        text =
            M("-del: mit -c braucht das Skript zum Austragen (-cfg:), nicht %s. Nichts "
              "geändert.",
              {settings.script_name});
    }
    if (!code) return code;
    log.add('!', text);
    log.add('!', M("Programmende (%s)", {std::to_string(static_cast<int>(*code))}));
    say("\n" + text + "\n" + M("Programmende (%s).\n", {std::to_string(static_cast<int>(*code))}));
    return code;
}

void run_script(platform::File& script, const Store& store, const Settings& settings, FileLog& log,
                Kept* kept, Outcome& out) {
    Script s(store, settings, log, kept);
    s.run(script);
    out.script = s.report();
    if (kept != nullptr && out.script.removal_script.empty())
        out.script.removal_script = kept->removal_script;
}

// Once the point stands (or is gone) its kept values go.
void drop_kept_values(std::uint32_t point, FileLog& log) {
    if (!platform::exists(kept_name(point))) return;
    if (drop_kept(point).ok())
        log.add('-', M("Aufbewahrte Werte von Point-Nr. %s entfernt.", {std::to_string(point)}));
    else
        log.add('!', M("%s kann nicht entfernt werden.", {kept_name(point)}));
}

// -del: the number leaves the registry only once the script took the point out; the
// registry is checked first, so a removal it would refuse changes no product.
Outcome take_off(Settings& settings, Store& store, FileLog& log, platform::File& script) {
    Outcome out;
    store.point = settings.remove;
    log.add('+', M("Point-Nr. %s wird ausgetragen.", {std::to_string(store.point)}));
    if (const Exit e = registry_exit(check_removal(store.point, log)); e != Exit::Ok) {
        out.early = e;
        return out;
    }
    out.numbered = true;
    if (settings.autoconfig) run_script(script, store, settings, log, nullptr, out);
    if (out.script.failed()) {
        log.add('!', M("Point-Nr. %s bleibt in QUILDAR.TXT eingetragen: das Skript ist "
                       "nicht fehlerfrei gelaufen.",
                       {std::to_string(store.point)}));
        return out;
    }
    if (const Exit e = registry_exit(remove_point(store.point, settings.debug, log));
        e != Exit::Ok) {
        out.early = e;
        return out;
    }
    if (!settings.debug) {
        out.registry_changed = true;
        drop_kept_values(store.point, log);
    }
    return out;
}

// -weiter: the road of a kept number once more, with its kept values and its own script;
// the lines done before are not done again.
Outcome finish(Settings& settings, Store& store, FileLog& log) {
    Outcome out;
    const std::string number = std::to_string(settings.finish);
    log.add('+', M("Point-Nr. %s wird fertiggestellt.", {number}));
    Kept kept;
    const platform::Status loaded = load_kept(settings.finish, &kept);
    if (!loaded.ok()) {
        const std::string text =
            loaded.is_missing()
                ? M("Für Point-Nr. %s sind keine Werte aufbewahrt: nichts fertigzustellen "
                    "(der Point steht schon, oder er wurde nie begonnen).",
                    {number})
                : M("Die aufbewahrten Werte von Point-Nr. %s (%s) sind nicht lesbar.",
                    {number, kept_name(settings.finish)});
        log.add('!', text);
        say("\n" + text + "\n");
        out.early = Exit::NothingKept;
        return out;
    }
    if (const Exit e = registry_exit(check_listed(settings.finish, log)); e != Exit::Ok) {
        out.early = e;
        return out;
    }
    settings.script_name = kept.script;
    settings.autoconfig = true;
    platform::File script;
    if (!open_script(settings, &script, log)) {
        out.early = Exit::NoScript;
        return out;
    }
    std::string bytes;
    if (!kept.script_sum.empty() &&
        (!platform::read_file(kept.script, &bytes).ok() || script_sum(bytes) != kept.script_sum ||
         bytes.size() != kept.script_size)) {
        const std::string text =
            M("%s ist nicht mehr das Skript, mit dem Point-Nr. %s begonnen wurde: "
              "fertigstellen nicht möglich, nichts geändert.",
              {kept.script, number});
        log.add('!', text);
        say("\n" + text + "\n");
        out.early = Exit::ScriptChanged;
        return out;
    }
    const bool rehearsal = store.rehearsal;
    store = kept.values;
    store.point = settings.finish;
    store.rehearsal = rehearsal;
    out.numbered = true;
    out.result_lost = !complete_passwords(store, settings, log);
    run_script(script, store, settings, log, &kept, out);
    if (!out.script.failed() && !settings.debug) drop_kept_values(store.point, log);
    return out;
}

// True when a script holds a line that is neither empty nor a comment.
bool has_commands(std::string_view script) {
    std::size_t at = 0;
    while (at < script.size()) {
        std::size_t end = script.find('\n', at);
        if (end == std::string_view::npos) end = script.size();
        const std::string_view line = prepare_line(script.substr(at, end - at));
        if (!line.empty() && line[0] != ';' && line[0] != '#') return true;
        at = end + 1;
    }
    return false;
}

// Checks what must hold before anything changes, then gives out (or takes out) the number
// and runs the script.
Outcome take_on(Settings& settings, Store& store, FileLog& log) {
    Outcome out;
    store.rehearsal = settings.debug;
    if (settings.finish != 0) {
        if (settings.macros) log.add('?', M("-m: die Werte sind aufbewahrt, kein Makro gelesen."));
        return finish(settings, store, log);
    }
    if (settings.macros) {
        log.add('+', M("Lade Macros."));
        if (!read_macro_file(settings.macro_name, store, log)) {
            out.early = Exit::NoApplication;
            return out;
        }
    }
    platform::File script;
    if (settings.autoconfig && !open_script(settings, &script, log)) {
        out.early = Exit::NoScript;
        return out;
    }
    if (settings.remove != 0) return take_off(settings, store, log, script);

    if (store.point == 0) {
        if (const Exit e = registry_exit(allocate_point(store, settings.debug, log));
            e != Exit::Ok) {
            out.early = e;
            return out;
        }
        out.registry_changed = !settings.debug;
    }
    out.numbered = true;
    out.result_lost = !complete_passwords(store, settings, log);
    if (!settings.autoconfig) return out;

    // before the script's first line, what it takes to run the road again is kept (a
    // script of comments alone has no road to run again)
    Kept kept;
    Kept* keep = nullptr;
    std::string bytes;
    const bool read = platform::read_file(settings.script_name, &bytes).ok();
    if (!settings.debug && (!read || has_commands(bytes))) {
        kept.point = store.point;
        kept.script = settings.script_name;
        if (read) {
            kept.script_sum = script_sum(bytes);
            kept.script_size = bytes.size();
        }
        kept.values = store;
        if (const platform::Status s = save_kept(kept); !s.ok()) {
            log.add('!', M("Die Werte von Point-Nr. %s können nicht aufbewahrt werden; das "
                           "Skript läuft nicht.",
                           {std::to_string(store.point)}));
            log.add('!', "  " + s.message());
            out.script.failed_lines.push_back(M("(Werte nicht aufbewahrt)"));
            return out;
        }
        keep = &kept;
        log.add('-', M("Werte von Point-Nr. %s aufbewahrt in %s.",
                       {std::to_string(store.point), kept_name(store.point)}));
    }
    run_script(script, store, settings, log, keep, out);
    if (!out.script.failed() && !settings.debug) drop_kept_values(store.point, log);
    return out;
}

Exit exit_of(const Outcome& out, const FileLog& log) {
    if (out.early) return *out.early;
    if (log.lost()) return Exit::LogLost;
    if (out.script.failed()) return Exit::Failed;
    return Exit::Ok;
}

// An argument as a shell (or cmd.exe) takes it back: in quotation marks when it holds a
// blank.
std::string as_argument(const std::string& arg) {
    return arg.find_first_of(" \t") == std::string::npos ? arg : "\"" + arg + "\"";
}

// A point half set up or half taken off: the two commands, each as it is run in the node's
// folder, that finish it and that take it off again.
void say_the_way_on(const Outcome& out, const Settings& settings, const Store& store) {
    const std::string number = std::to_string(store.point);
    const std::string log_arg = settings.log_name == Settings().log_name
                                    ? ""
                                    : " " + as_argument("-l:" + settings.log_name);
    if (platform::exists(kept_name(store.point)))
        say(M("  Fertigstellen: quildar -weiter:%s%s\n", {number, log_arg}));
    else
        say(M("  Fertigstellen: nicht möglich, für Point-Nr. %s sind keine Werte aufbewahrt.\n",
              {number}));
    const std::string removal =
        settings.remove != 0 ? settings.script_name : out.script.removal_script;
    if (!removal.empty())
        say(M("  Austragen: quildar -del:%s -c %s%s\n",
              {number, as_argument("-cfg:" + removal), log_arg}));
    else
        say(
            M("  Austragen: quildar -del:%s -c -cfg:<Skript zum Austragen>%s (das Skript nennt "
              "keines mit 'Rueckweg')\n",
              {number, log_arg}));
}

// The end of a run on the console: the number, what was started and how it ended, the
// lines that failed, and where the log is. The passwords stay in the log, unless the log
// could not take them.
void summarize(const Outcome& out, const Settings& settings, const Store& store, Exit code,
               const FileLog& log) {
    say("\n");
    end_line();
    say(M("Zusammenfassung:\n"));
    const std::string number = std::to_string(store.point);
    if (out.numbered && settings.remove != 0) {
        if (settings.debug)
            say(M("  Point-Nr. %s: Probe des Austragens, nichts geändert.\n", {number}));
        else if (out.registry_changed && settings.autoconfig)
            say(M("  Point-Nr. %s ausgetragen: aus den Produkten und aus QUILDAR.TXT.\n",
                  {number}));
        else if (out.registry_changed)
            say(M("  Point-Nr. %s aus QUILDAR.TXT ausgetragen (kein Skript).\n", {number}));
        else
            say(M("  Point-Nr. %s nicht ausgetragen: bleibt in QUILDAR.TXT.\n", {number}));
    } else if (out.numbered && settings.finish != 0) {
        say(settings.debug
                ? M("  Point-Nr. %s: Probe des Fertigstellens, nichts geändert.\n", {number})
            : code == Exit::Failed ? M("  Point-Nr. %s noch nicht fertig.\n", {number})
                                   : M("  Point-Nr. %s fertiggestellt.\n", {number}));
    } else if (out.numbered) {
        say(M("  Point-Nr.: %s%s\n",
              {number, settings.debug ? M(" (Probe: QUILDAR.TXT bleibt unverändert)") : ""}));
    } else {
        say(M("  Keine Pointnummer vergeben.\n"));
    }
    if (out.result_lost) say(M("  Nicht im Protokoll: %s\n", {result_line(store)}));
    for (const auto& s : out.script.started)
        say(s.code == -1 ? M("  %s: nicht gefunden\n", {s.program})
                         : M("  %s: Returncode %s\n", {s.program, std::to_string(s.code)}));
    for (const auto& line : out.script.failed_lines) say(M("  Fehler in Zeile '%s'\n", {line}));
    for (const auto& file : out.script.failed_files) say(M("  Fehler in Datei '%s'\n", {file}));
    say(M("  Protokoll: %s%s\n",
          {platform::full_path(log.name()), log.lost() ? M(" (unvollständig)") : ""}));
    if (code == Exit::Failed && out.numbered && !settings.debug)
        say_the_way_on(out, settings, store);
    // an unreadable registry has said its end already
    if (code != Exit::CannotRead)
        say(M("Programmende (%s).\n", {std::to_string(static_cast<int>(code))}));
}

}  // namespace

int run(const std::vector<std::string>& args) {
    if (const auto code = conventions(args)) return static_cast<int>(*code);
    print_banner();
    Settings settings;
    settings.log_name = log_name_from(args, settings.log_name);
    FileLog log(settings.log_name);
    log.add('+', M("%s, Programmstart", {kVersion}));

    Store store;
    handle_arguments(args, settings, store, log);
    if (const auto refused = refuse_early(settings, log)) {
        log.close();
        return static_cast<int>(*refused);
    }

    if (!settings.autoconfig && !settings.macros && !settings.debug && settings.remove == 0 &&
        settings.finish == 0) {
        print_help();
        const std::string done = M("Keine Aktionen auszuführen, Programm beendet.");
        log.add('-', done);
        say("\n" + done + "\n");
        return static_cast<int>(Exit::Ok);
    }

    const Outcome out = take_on(settings, store, log);
    Exit code = exit_of(out, log);
    // the registry's own failures have logged their end already
    if (code != Exit::NoneFree && code != Exit::CannotWrite && code != Exit::CannotRead)
        log.add(code == Exit::Ok ? '-' : '!',
                M("Programmende (%s)", {std::to_string(static_cast<int>(code))}));
    log.close();
    code = exit_of(out, log);
    summarize(out, settings, store, code, log);
    return static_cast<int>(code);
}

}  // namespace quildar
