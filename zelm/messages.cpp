/*
 * Builds the console texts and returns them as strings; nothing is printed here, and the caller
 * adds the line ends. Literals with umlauts pass through platform::T to meet the code page 437 the
 * header promises, while plain ASCII ones are returned as they stand. Values handed in, such as an
 * address or option, are joined on unconverted.
 */
#include "messages.h"

#include "platform/cp437.h"

namespace zelm::text {

using platform::T;

namespace {
// Passes the whole message through T, so callers hand over the plain literal. The number follows
// in brackets: error 5 ends the text with " (5)".
std::string with_error(std::string_view message, int err) {
    return T(message) + " (" + std::to_string(err) + ")";
}
}  // namespace

std::string banner() {
    return " ZELM  FrontDoor Session-Passwort-Editor / password editor  1.5 OS/2";
}

std::vector<std::string> usage() {
    // Of these lines only the one with "prüfen" goes beyond ASCII, so it alone needs T. A new line
    // with an umlaut needs it too.
    return {"",
            " Use ZELM:",
            "",
            "     <path+sessionfile> Aktion Fido-AKA Passwort",
            "",
            " ZELM C:\\FD\\PASSWORD.FD ADD 9:999/9999.0 PASSWORT",
            " ZELM C:\\FD\\PASSWORD.FD ADD! 9:999/9999.0 PASSWORT",
            " ZELM C:\\FD\\PASSWORD.FD DEL 9:999/9999.0",
            "",
            " ADD! = <sessionfile> wird angelegt wenn nicht vorhanden",
            "        <sessionfile> will be created when not found",
            T(" --dry-run vor den Argumenten: alles prüfen und zeigen, nichts schreiben"),
            "        before the arguments: check and show all, write nothing"};
}

std::string unknown_option(std::string_view option) {
    return " Unbekannte Option / Unknown option: " + std::string(option);
}

std::string bad_address(AddressPart part) {
    // Point is the starting value, so Point and None need no assignment below. run() calls this
    // only for a part that failed.
    const char* name = "Point";
    switch (part) {
        case AddressPart::Zone:
            name = "Zone";
            break;
        case AddressPart::Net:
            name = "Net";
            break;
        case AddressPart::Node:
            name = "Node";
            break;
        case AddressPart::Point:
        case AddressPart::None:
            break;
    }
    return std::string(" Fehler in der AKA / Bad AKA (") + name + ").";
}

std::string file_is() {
    // The trailing space matters, as callers append the path directly.
    return "Die Datei: ";
}
std::string cannot_open_german() {
    // German and English are separate here because the caller puts an empty line between them.
    return T("konnte nicht geöffnet werden. Befehl zur Erstellung nicht gegeben.");
}
std::string cannot_open_english() {
    return "File can`t open. Order to create not presented.";
}
std::string cannot_create(int err) {
    return with_error("konnte nicht angelegt werden. / File can`t be created.", err);
}
std::string read_only() {
    return T("ist schreibgeschützt, nichts geändert. / File is read-only, nothing changed.");
}
std::string cannot_read(int err) {
    return with_error(" Es konnte nicht gelesen werden. / Reading not successful.", err);
}
std::string bad_length() {
    // The 18 is plain text and does not follow kRecordSize; a change there must be repeated here.
    return T(
        " Dateilänge kein Vielfaches von 18 Bytes, Datei unverändert. / "
        "File length not a multiple of 18 bytes, file left unchanged.");
}
std::string file_unchanged() {
    return T(" Datei unverändert. / File left unchanged.");
}

std::string already_present() {
    return " AKA bereits vorhanden. / System already exists.";
}
std::string already_there(const std::string& aka) {
    return " AKA " + aka + " bereits vorhanden, nichts geschrieben. / " + aka +
           " already there, nothing written.";
}
std::string password_too_long() {
    // The limit of 8 is also fixed text, independent of kMaxPassword.
    return " Passwort zu lang. / Password to long. (max. 8)";
}
std::string action_add() {
    return T("  AKTION: Hinzufügen / Add");
}
std::string field_file() {
    // The three field labels are padded to ten characters so that the values line up beneath each
    // other.
    return "    FILE: ";
}
std::string field_aka() {
    return "     AKA: ";
}
std::string field_password() {
    return "     PWD: ";
}
std::string cannot_write(int err) {
    return with_error(" Es konnte nicht geschrieben werden. / Writing not successful.", err);
}
std::string written() {
    return "  Schreiben... / Writing...  OK!";
}

std::string action_delete() {
    return T("  AKTION: Löschen / Delete");
}
std::string not_found(const std::string& aka) {
    // Only the literals go through T; aka is inserted between them as it is.
    return T(" Kein Eintrag für ") + aka + T(" gefunden, nichts zu löschen. / No entry for ") +
           aka + " found, nothing to remove.";
}
std::string cannot_replace(int err) {
    return with_error(" Datei konnte nicht ersetzt werden. / File can`t be replaced.", err);
}
std::string deleted() {
    return T(" Lösche... / Deleting...  OK!");
}

std::string entry_found(std::uint64_t number, const std::string& aka, std::size_t password_size) {
    // Takes just the length of the password, so the text itself cannot show up: six characters
    // print as "******". The number is printed as given, and the caller has already added 1 to the
    // zero-based index.
    return "   EINTRAG / ENTRY " + std::to_string(number) + ": " + aka +
           "  PWD: " + std::string(password_size, '*');
}
std::string dry_run() {
    return T(" Probelauf, nichts geschrieben. / Dry run, nothing written.");
}

}  // namespace zelm::text
