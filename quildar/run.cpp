#include "run.h"

#include <optional>

#include "args.h"
#include "console_out.h"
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
    say(
        M("\n%s kann nicht im aktuellen Verzeichnis geöffnert "
          "werden.\nKommandozeilenparameter -c wird ignoriert.\n",
          {settings.script_name}));
    log.add('!', M("Die Configdatei kann nicht geöffnet werden, -c ignoriert."));
    // a number given out for a script that never runs would be a point nobody set up
    log.add('!', M("Keine Pointnummer vergeben."));
    return false;
}

// A removal that cannot name its point, or that would run the add script, ends before
// anything is read or changed.
std::optional<Exit> refuse_removal(const Settings& settings, FileLog& log) {
    std::optional<Exit> code;
    std::string text;
    if (settings.bad_removal) {
        code = Exit::BadRemoval;
        text = M("-del: braucht eine Pointnummer von 1 bis 65535, nicht '%s'. Nichts geändert.",
                 {*settings.bad_removal});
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

// Checks what must hold before anything changes, then gives out (or takes out) the number
// and runs the script.
Outcome take_on(Settings& settings, Store& store, FileLog& log) {
    Outcome out;
    store.rehearsal = settings.debug;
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

    if (settings.remove != 0) {
        // the number leaves the registry only once the script took the point out; the
        // registry is checked first, so a removal it would refuse changes no product
        store.point = settings.remove;
        log.add('+', M("Point-Nr. %s wird ausgetragen.", {std::to_string(store.point)}));
        if (const Exit e = registry_exit(check_removal(store.point, log)); e != Exit::Ok) {
            out.early = e;
            return out;
        }
        out.numbered = true;
        if (settings.autoconfig) {
            Script s(store, settings, log);
            s.run(script);
            out.script = s.report();
        }
        if (out.script.failed()) {
            log.add('!', M("Point-Nr. %s bleibt in QUILDAR.TXT eingetragen: das Skript ist "
                           "nicht fehlerfrei gelaufen.",
                           {std::to_string(store.point)}));
            return out;
        }
        if (const Exit e = registry_exit(remove_point(store.point, settings.debug, log));
            e != Exit::Ok)
            out.early = e;
        else
            out.registry_changed = !settings.debug;
        return out;
    }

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

    if (settings.autoconfig) {
        Script s(store, settings, log);
        s.run(script);
        out.script = s.report();
    }
    return out;
}

Exit exit_of(const Outcome& out, const FileLog& log) {
    if (out.early) return *out.early;
    if (log.lost()) return Exit::LogLost;
    if (out.script.failed()) return Exit::Failed;
    return Exit::Ok;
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
    say(M("  Protokoll: %s%s\n",
          {platform::full_path(log.name()), log.lost() ? M(" (unvollständig)") : ""}));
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
    if (const auto refused = refuse_removal(settings, log)) {
        log.close();
        return static_cast<int>(*refused);
    }

    if (!settings.autoconfig && !settings.macros && !settings.debug && settings.remove == 0) {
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
