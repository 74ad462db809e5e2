// Access lists of files on Windows, where POSIX has mode bits and an owner. A file POSIX
// creates readable by its owner only (mode 0600) gets a protected access list here: the
// user who runs the program and the system account, nothing inherited from its folder. A
// file the rewrite puts in place of another gets that file's access list (and owner, where
// the user may set it), as POSIX gives it the old file's mode and owner.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/win32/win32.h"

namespace platform::win32 {

// The SID of the user who runs the program: of the thread's token, or else the process's.
Status token_user(std::vector<unsigned char>* sid);

// The security attributes that make a file the user's alone: owned by the token's user,
// with a protected access list granting that user and LocalSystem full access. The
// attributes point into the object, which therefore stays where it was made.
class OwnerOnly {
  public:
    OwnerOnly() = default;
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    // Reads the user of the thread's (or else the process's) token and builds the list.
    // An error when the user cannot be read: the caller creates no file then.
    Status make();
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

  private:
    std::vector<unsigned char> user_;
    std::vector<unsigned char> system_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// The owner and access list of the open file `h`, as a self-relative security descriptor.
// Empty where the file's volume keeps no access lists (FAT, shares without them): there is
// nothing to hand on.
Status read_security(HANDLE h, const std::string& name, std::string* out);

// Gives the open file `h` the access list of `descriptor` (from read_security), protected
// or inheriting from the folder as it was, and, when `owner` is set, its owner wherever
// this user may set it (elsewhere the owner stays the user, as POSIX leaves a file it may
// not chown). An error when the access list cannot be set.
Status apply_security(HANDLE h, const std::string& name, const std::string& descriptor, bool owner);

// Drops the access list of the open file `h` for the inheritable entries of its folder:
// what a file made with a mode open to others gets at its creation.
Status inherit_from_folder(HANDLE h, const std::string& name);

}  // namespace platform::win32
