#include "program.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "add_point.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/path.h"
#include "platform/process.h"
#include "settings.h"
#include "tq_file.h"
#include "tq_lib.h"
#include "tq_memory.h"
#include "tq_table.h"
#include "tq_targets.h"

namespace orvel {
namespace {

constexpr const char* kProgram = "Orvel";
constexpr int kMajor = 0, kMinor = 10;
constexpr const char* kModule = "char *(*(*foo())[])();  // $Revision: 1.1 $";
constexpr int kKeyWaitMs = 66 * 1000;

std::string version() {
    return text_format("%s v%d.%d%s", kProgram, kMajor, kMinor, "");
}

// The build date as Mmm dd yyyy.
std::string build_date() {
    std::string d = __DATE__;
    if (d.size() > 4 && d[4] == ' ') d[4] = '0';
    return d;
}

std::string banner() {
    return text_format("\n%s %s - %s\n", version().c_str(), "i386",
                       "adds a point to FMail's node file (FMail 1.22 and 1.48)") +
           "Use at your own risk; built " + build_date() + "\n\n";
}

// The classic fixed form of 24 characters and a newline: Fri Oct 15 12:00:00 1999
std::string clock_text(const std::tm& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return text_format("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[t.tm_wday % 7],
                       platform::month_abbrev(t.tm_mon), t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                       t.tm_year + 1900);
}

bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool is_option(const std::string& arg) {
    return !arg.empty() && arg[0] == '-';
}

// One key ends the wait and is consumed; the rest of a key's sequence goes with it.
void wait_for_key() {
    int key = platform::wait_key(kKeyWaitMs);
    if (key == 0 || key == 0x1B)
        while (platform::wait_key(20) >= 0) {
        }
}

// Prints lines one after another; a page full on a terminal waits for a key. A line
// starting with a form feed prints nothing and fills the rest of the page.
void pager(const std::vector<std::string>& lines, int page, int used) {
    if (page == 0) page = 24;
    const bool tty = platform::is_terminal(platform::Stream::Out);
    int count = 0;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '\f') {
            int rest = (count + used) % page;
            if (rest == 0) continue;  // already at a page end
            count += page - rest;
        } else {
            platform::write_out(line + "\n");
            ++count;
        }
        if ((count + used) % page == 0 && tty) {
            platform::flush_console();
            platform::write_err("press any key for next page (timeout 66 seconds) -=> ");
            wait_for_key();
            platform::write_err("\n");
        }
    }
}

void usage_screen(const std::string& program) {
    const bool tty = platform::is_terminal(platform::Stream::Out);
    if (!tty) platform::write_out(banner());
    platform::write_out(text_format("Usage: %s %s\n", program.c_str(), "[options] point.ctl"));
    pager(
        {
            "",
            "\t-lLogFile   for example -ld:\\log\\orvel.log",
            "\t-dAKA       override CtlFile DefaultPoint with AKA",
            "",
            "\tSee orvel.doc for details.",
            "",
            "\tABSOLUTELY NO WARRANTY! This program is supplied AS IS!",
            "Die Nutzung des Programms geschieht auf eigene Gefahr, der Autor gibt keine",
            "Garantie auf irgendwas, nicht mal auf belegten Plattenplatz, falls es Dir",
            platform::T("die FAT zerschießen sollte.. bei ihm läuft's aber problemlos."),
        },
        25, 4);
    platform::flush_console();
    if (tty) {
        platform::write_err("\nNo action taken, timeout 66 seconds, or press any key to exit -=> ");
        wait_for_key();
        platform::write_err("\n");
    }
}

// Opens every log file given with -l in turn; the last one that opens wins.
tqFile* open_logs(const std::vector<std::string>& args) {
    tqFile* log = nullptr;
    for (std::size_t i = 0; i < args.size() && is_option(args[i]); ++i) {
        if (args[i].compare(0, 2, "-l") != 0) continue;
        std::string name = args[i].substr(2);
        if (name.empty()) {
            print_error("-%c switch but no %s supplied\n", 'l', "logfile");
            continue;
        }
        if (log == nullptr) {
            log = tqFile::create(name, 512);
        } else {
            print("last specified logfile wins: %s\n", name.c_str());
            targets_remove(log);
            log->close();
            log->rename(name);
        }
        if (!log->open(kWriteOnly | kAppend | kCreate | kText, kDenyWrite,
                       kPermRead | kPermWrite)) {
            print_error("can't open %s as logfile\n", log->full().c_str());
            continue;
        }
        targets_add(log);
        bool was = targets_enable(console_out(), false);
        print("\n%s - %s", version().c_str(), clock_text(platform::local_now()).c_str());
        targets_enable(console_out(), was);
    }
    return log;
}

// Where the program lives: the path it was started with, or where a search of the
// program path finds a bare name.
std::string program_location(const std::string& program) {
    if (program.find_first_of("/\\") != std::string::npos) return program;
    std::string found = platform::find_program(program);
    return found.empty() ? program : platform::from_edge(found);
}

std::string elapsed_text(std::int64_t ms) {
    // the clock is monotonic: it does not jump back at midnight
    int hours = static_cast<int>(ms / 3600000);
    int minutes = static_cast<int>(ms / 60000 % 60);
    double seconds = static_cast<double>(ms % 60000) / 1000.0;
    return text_format("%02d:%02d:%05.2f", hours, minutes, seconds);
}

}  // namespace

int run(int argc, char** argv) {
    const std::int64_t start = platform::monotonic_ms();
    tqLib& lib = tq_lib();
    lib.program_name = kProgram;
    lib.file_error_exit = 0;  // file errors are reported, they never end the run
    install_memory_handler();
    platform::init_locale();
    console_init();

    const std::string program = argc > 0 ? platform::from_edge(argv[0]) : "orvel";
    const std::vector<std::string> args = platform::arguments(argc, argv);

    platform::flush_console();
    platform::write_err(banner());
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (const std::string& a : all) {
        if (a.compare(0, 2, "-+") != 0) continue;
        ++lib.debug_level;
        platform::write_err(text_format("%s  Debug level: %d\n", kModule, lib.debug_level));
    }

    const tqFileName location(program_location(program));
    if (!same_nocase(location.base(), kProgram))
        platform::write_err(text_format("%s renamed to %s\n", kProgram, location.base().c_str()));

    tqFile* log = open_logs(args);

    Settings settings;
    bool quiet = false, usage = false;
    int verbose = 0;
    std::size_t i = 0;
    for (; i < args.size() && is_option(args[i]) && !usage; ++i) {
        const std::string& a = args[i];
        for (std::size_t k = 1; k < a.size() && !usage; ++k) {
            char c = a[k];
            if (c == 'l' && k == 1) break;  // taken with the log
            if (c == 'd') {
                settings.default_point.parse(std::string_view(a).substr(k + 1));
                settings.default_from_command_line = true;
                break;
            }
            switch (c) {
                case 'q':
                    quiet = true;
                    break;
                case '+':
                    break;  // counted at start-up
                case 'v':
                    ++verbose;
                    break;
                case '?':
                case 'h':
                case 'H':
                    usage = true;
                    break;
                default:
                    print_error("Error: unknown or misused switch: %s\n\n", a.c_str());
                    usage = true;
                    break;
            }
        }
    }
    (void)verbose;
    const std::size_t rest = args.size() - i;
    if (!usage && (rest < 1 || rest > 2)) usage = true;

    int code = 1;
    if (usage) {
        usage_screen(program);
    } else {
        if (quiet) targets_remove(console_out());
        tqFile* ctl = tqFile::create(location.dir(), location.base(), ".ctl", 512);
        read_control_file(ctl, point_tags(settings), general_handler(settings), nullptr);
        tqFile::destroy(ctl);
        code = add_point(settings, args[i]);
        print_error("active: %s\n", elapsed_text(platform::monotonic_ms() - start).c_str());
    }

    tqFile::destroy(log);
    tqFT::close_all();
    if (code != 1) platform::write_err("\n");
    platform::flush_console();
    return code;
}

}  // namespace orvel
