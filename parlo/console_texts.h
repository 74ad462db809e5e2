// The texts PARLO shows on the console and writes to its log.
#pragma once

#include <string_view>

namespace parlo {

inline constexpr std::string_view kBeginText = "begin, PARLO 1.0.3; ";
inline constexpr std::string_view kEndText = "end, PARLO 1.0.3";
inline constexpr std::string_view kAddingText = "adding new link:";
inline constexpr std::string_view kNameText = "  Name: ";
inline constexpr std::string_view kSecurityText = "  Security: ";
inline constexpr std::string_view kDefaultNodeText = "  using defaultnode ";
inline constexpr std::string_view kDuplicateText = "duplicate AKA - no link added";
inline constexpr std::string_view kRunningText = "parlo running - aborted";
inline constexpr std::string_view kNoNodesConsole = "NODES.DAT not found - aborting!";
inline constexpr std::string_view kNoNodesLog = "NODES.DAT not found!";
inline constexpr std::string_view kVersionText = "PARLO 1.0.3";
inline constexpr std::string_view kRemovingText = "removing link:";
inline constexpr std::string_view kAkaText = "  AKA: ";
inline constexpr std::string_view kNotFoundText = "AKA not found - no link removed";
inline constexpr std::string_view kImailBusyText = "IMail is busy - aborted";
inline constexpr std::string_view kReadOnlyText = "NODES.DAT is read-only";
inline constexpr std::string_view kDryRunText = "dry run - no file is changed";
// Behind an address.
inline constexpr std::string_view kIsDefaultNodeText =
    " is the default node (/DN) - no link removed";
inline constexpr std::string_view kAlreadyThereText = " already there - nothing to add";
inline constexpr std::string_view kNothingToRemoveText = " not found - nothing to remove";
inline constexpr std::string_view kNoDefaultNodeText = " not found - no link added";

// PC colours used on the console.
constexpr int kGrey = 7;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

// Clears the screen and shows the banner; the console is light grey afterwards.
void show_banner();

// The list of switches, each "[requiered]" in white, and the options.
void show_usage();

// One line on standard output in light grey.
void say(std::string_view text);

// A failure PARLO itself reports, on standard error.
void complain(std::string_view text);

}  // namespace parlo
