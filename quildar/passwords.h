// Completing the four passwords once the point number is known: an empty slot gets a
// random password, a slot holding "std" the standard password, any other keeps its text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "log.h"
#include "settings.h"
#include "store.h"

namespace quildar {

// 8 characters, each a digit or an upper-case letter, all 36 equally likely, from the
// system's cryptographic source.
std::string random_password();

// The prefix followed by the number in decimal, kept to 8 characters.
std::string standard_password(std::string_view prefix, std::uint32_t point);

// The result line: the number and the four passwords in the clear.
std::string result_line(const Store& store);

// Completes the slots and logs the result line (also printed in debug mode). False when
// the log could not take the result line: the run must then show it on the console.
bool complete_passwords(Store& store, const Settings& settings, Log& log);

}  // namespace quildar
