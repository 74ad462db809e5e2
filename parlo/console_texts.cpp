/*
 * Writes PARLO's console output through the platform calls: the banner, the usage text and single
 * lines. The colour is a state of the output stream that lasts until the next change, so text
 * written without setting one takes the colour left by the line before. The banner and the usage
 * text both leave grey behind, and say() depends on that, since it sets no colour itself.
 */
#include "console_texts.h"

#include <string>

#include "platform/console.h"

namespace parlo {

namespace {

using platform::Stream;

// The newline goes out before any further colour change, and the colour stays set for whatever is
// written next.
void coloured_line(int colour, std::string_view text) {
    platform::set_colour(Stream::Out, colour);
    platform::write_out(text);
    platform::write_out("\n");
}

// A switch's line: the part before the flag, the white "[requiered]", then the rest.
void required_line(std::string_view head, std::string_view tail = {}) {
    platform::set_colour(Stream::Out, kGrey);
    platform::write_out(head);
    platform::set_colour(Stream::Out, kWhite);
    platform::write_out("[requiered]");
    // Grey is restored even when the tail is empty; otherwise the plain block that follows the /PA
    // line in show_usage would come out white.
    platform::set_colour(Stream::Out, kGrey);
    platform::write_out(tail);
    platform::write_out("\n");
}

}  // namespace

void show_banner() {
    platform::clear_screen(Stream::Out);
    platform::write_out("\n");
    coloured_line(kYellow, "[  PARLO  -  Version 1.0.3  ]");
    coloured_line(kLightCyan, "*** PUBLIC BETA - USE ON YOUR OWN RISK***");
    coloured_line(kLightGreen, "Freeware");
    platform::write_out("\n");
    // As the last coloured line of the banner, this one decides the colour of later plain output.
    coloured_line(kGrey, "Compiled on Nov 30 1999, 21:09:03");
    platform::write_out("\n");
}

void show_usage() {
    coloured_line(kGrey, "The program recognizes the following commands:");
    platform::write_out("\n");
    required_line("  /A  - AKA               ");
    required_line("  /N  - Name              ", " (spaces replaced with underscores '-')");
    required_line("  /PA - Arealink-Password ");
    platform::write_out(
        "  /PP - PKT-Password\n"
        "  /PT - TIC-Password\n"
        "  /L  - Logfile           path to PARLO.LOG\n"
        "  /GM - Mailgroup(s)      i.e. /GM1-10,12,30-40\n"
        "  /GF - Filegroup(s)      i.e. /GF3-12,14,21-32\n"
        "  /S  - Security\n"
        "  /DN - AKA               default-node already defined in isetup\n"
        "\n"
        "Options, in front of the switches:\n"
        "  --remove   remove the link with the address /A names: parlo --remove /A<address>\n"
        "  --dry-run  check everything and show the link, change no file\n"
        "             (also when QUILDAR_DRYRUN is set to anything but empty or 0)\n"
        "  --help     this text\n"
        "  --version  the version\n"
        "\n");
}

void say(std::string_view text) {
    platform::write_out(text);
    platform::write_out("\n");
}

void complain(std::string_view text) {
    // The view is copied into a string so that the newline can be appended and the line goes out
    // in one call.
    platform::write_err(std::string(text) + "\n");
}

}  // namespace parlo
