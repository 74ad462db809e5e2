// ZELM's console texts, in code page 437. Every message is German and English.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"

namespace zelm::text {

std::string banner();
std::vector<std::string> usage();  // one entry per line, "" for an empty line
std::string unknown_option(std::string_view option);

std::string bad_address(AddressPart part);

// Opening and creating the session file.
std::string file_is();             // "Die Datei: ", followed by the path
std::string cannot_open_german();  // open failed and "ADD!" was not given
std::string cannot_open_english();
std::string cannot_create(int err);
std::string read_only();
std::string cannot_read(int err);
std::string bad_length();
std::string file_unchanged();  // after a failed change: the old file stands

// Add.
std::string already_present();
std::string already_there(const std::string& aka);  // QUILDAR_IDEMPOTENT: success
std::string password_too_long();
std::string action_add();
std::string field_file();
std::string field_aka();
std::string field_password();
std::string cannot_write(int err);
std::string written();

// Delete.
std::string action_delete();
std::string not_found(const std::string& aka);
std::string cannot_replace(int err);
std::string deleted();

// Dry run.
std::string entry_found(std::uint64_t number, const std::string& aka, std::size_t password_size);
std::string dry_run();

}  // namespace zelm::text
