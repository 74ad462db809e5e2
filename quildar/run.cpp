#include "run.h"

#include "args.h"
#include "log.h"
#include "macro.h"
#include "passwords.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "registry.h"
#include "script.h"
#include "settings.h"
#include "store.h"
#include "text.h"
#include "version.h"

namespace quildar {
namespace {

void print_banner() {
    platform::write_out(
        M("\n%s - Pointnummer, Passwörter und Autokonfiguration für einen "
          "neuen Point.\n",
          {kVersion}));
}

void print_help() {
    static const char* const kLines[] = {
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
    for (const char* line : kLines) platform::write_out(M(line));
}

}  // namespace

int run(const std::vector<std::string>& args) {
    print_banner();
    Settings settings;
    settings.log_name = log_name_from(args, settings.log_name);
    FileLog log(settings.log_name);
    log.add('+', M("%s, Programmstart", {kVersion}));

    Store store;
    handle_arguments(args, settings, store, log);

    if (!settings.autoconfig && !settings.macros && !settings.debug) {
        print_help();
        const std::string done = M("Keine Aktionen auszuführen, Programm beendet.");
        log.add('-', done);
        platform::write_out("\n" + done + "\n");
        return 0;
    }

    if (settings.macros) {
        log.add('+', M("Lade Macros."));
        read_macro_file(settings.macro_name, store, log);
    }

    platform::File script;
    if (settings.autoconfig) {
        if (platform::is_regular_file(settings.script_name) &&
            platform::File::open(settings.script_name, platform::kRead, &script).ok()) {
            log.add('+', M("Autokonfiguration aktiviert."));
        } else {
            platform::write_out(
                M("\n%s kann nicht im aktuellen Verzeichnis geöffnert "
                  "werden.\nKommandozeilenparameter -c wird ignoriert.\n",
                  {settings.script_name}));
            log.add('!', M("Die Configdatei kann nicht geöffnet werden, -c ignoriert."));
            settings.autoconfig = false;
        }
    }

    if (store.point == 0) {
        if (int code = allocate_point(store, settings.debug, log); code != 0) return code;
    }
    complete_passwords(store, settings, log);

    if (settings.autoconfig) Script(store, settings, log).run(script);

    log.add('-', M("Programmende (0)"));
    log.close();
    return 0;
}

}  // namespace quildar
