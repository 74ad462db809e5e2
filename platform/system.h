// What each system's side of the layer (posix/, win32/) gives the portable code beside it.
// Not for the programs: they see only the public headers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/status.h"

namespace platform::sys {

// The separator put between a folder and a name: "/" on POSIX, "\\" on Windows.
extern const char kSeparator;

// The text of an errno value for Status::message().
std::string error_text(int err);

// Fills buf from the system's cryptographic source; false when it has none.
bool random_bytes(void* buf, std::size_t n);

// The native path of a program that a direct start would run, looked for in the current
// folder, then in each folder of PATH ("" when none).
std::string search_program(const std::string& name);

// Reads up to n bytes at `offset` without moving the file position; *got tells how many.
Status read_at(File& f, void* buf, std::size_t n, std::uint64_t offset, std::size_t* got);

// Copies n bytes at `offset` of `in` to the current position of `out` inside the system.
// *handled is false when nothing was copied and the caller must copy through its buffers.
Status copy_in_system(File& in, std::uint64_t offset, File& out, std::uint64_t n,
                      std::uint64_t* copied, bool* handled);

// What a rewrite needs to know of the file it replaces.
struct SourceInfo {
    bool regular = false;
    bool writable = false;  // neither read-only nor refused to this user
    std::uint64_t size = 0;
    mode_t mode = 0;
    bool have_owner = false;
    unsigned owner = 0;
    unsigned group = 0;
    unsigned attributes = 0;  // the system's own marks a new file keeps (Windows: hidden,
                              // system, archive); none on POSIX
    // Windows: the file's owner and access list (a self-relative security descriptor),
    // empty where its volume keeps none; always empty on POSIX, where the mode and owner
    // above say it all.
    std::string security;
};
Status examine(File& f, SourceInfo* out);

// Removes a name of ours (temporary, backup) without writing through whatever stands there.
Status clear_name(const std::string& name);

// Gives the finished new file the old file's mode (and owner where allowed) and marks,
// before it is synced. On Windows the old file's access list (`security`) goes to it
// too, or, for a file that did not exist, with a mode open to others, its folder's rights
// in place of the owner-only list it was created with. An error leaves the old file as
// it is: the caller never renames a new file that did not get these.
Status set_new_file_attributes(File& out, const std::string& name, mode_t mode, bool have_owner,
                               unsigned owner, unsigned group, unsigned attributes,
                               const std::string& security);

// A hard link `new_name` to the open file `existing`. *no_links is set when the file system
// has no links (the caller copies instead).
Status hard_link(File& existing, const std::string& new_name, bool* no_links);

// Called just before the new file is renamed over `target`, with the old file still open
// and locked. POSIX keeps it so until the new file stands. Windows cannot rename over a
// file that is open anywhere: there the old file is closed here, after checking that the
// name still stands for it (a run that slipped in meanwhile is reported busy rather than
// overwritten).
Status release_for_rename(File& source, const std::string& target);

// Renames `from` over `to` in one step (never delete-then-rename), durably where the system
// can say so. A target another program holds open is reported busy after a short wait.
Status rename_over(const std::string& from, const std::string& to);

// Serializes the runs that change `target` across its replacement, where the old file's
// own lock cannot do it: Windows lets that lock go just before the rename, and a run that
// was waiting for it would still see the old file. There a named lock of the target's full
// name is held from the start until the new file stands; POSIX needs none (*out stays
// closed).
Status take_turn(const std::string& target, bool wait, File* out);

// Copies n bytes from the current position of `in` to the current position of `out`
// inside the system (both positions advance); *handled as above.
Status copy_from_current(File& in, File& out, std::uint64_t n, std::uint64_t* copied,
                         bool* handled);

#ifdef SUITE_FAULT_SEAM
// The fault seam's steps that each system takes its own way (platform/seam.cpp).
[[noreturn]] void seam_end_process();                   // at once, with code 137, as a kill
void seam_set_error(int err);                           // as the failed call would have set it
void seam_forget(const char* variable);                 // out of the environment
std::string seam_full_name(const std::string& native);  // full, with "/" separators
#endif

}  // namespace platform::sys
