// What the Win32 side of the platform layer shares: wide strings, error numbers, handles.
// Native names here are UTF-8 with "\" separators; the wide (UTF-16) form is made from them
// only at the system call.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it needs
#include <sddl.h>

#include <ctime>
#include <string>
#include <string_view>

namespace platform::win32 {

// Other programs may read, write, rename and delete a file we hold open, as on POSIX.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);
// CP437 text (as the programs hold it) to and from UTF-16.
std::wstring wide_from_cp437(std::string_view cp437);
std::string cp437_from_wide(std::wstring_view wide);

// The errno value that stands for a Win32 error code; a file held by another program
// (a sharing or lock violation) is EWOULDBLOCK, as a lock that cannot be had.
int errno_of(DWORD error);
// errno_of(GetLastError()), also stored in errno.
int last_errno();

// Appends one argument to a command line so that the started program's C runtime (and
// CommandLineToArgvW) hands it over whole, whatever it holds.
void append_quoted(std::wstring& line, const std::wstring& arg);

// An open File keeps its handle in the int the header gives it: Win32 handles keep their
// meaning in 32 bits (HandleToLong / LongToHandle).
inline HANDLE handle_of(int fd) {
    return fd < 0 ? INVALID_HANDLE_VALUE : LongToHandle(fd);
}
inline int fd_of(HANDLE h) {
    return h == INVALID_HANDLE_VALUE ? -1 : HandleToLong(h);
}

// A named lock (a mutex) kept in a File: closing that File releases it first. Either the
// File's handle is the mutex (mark_named_lock), or the mutex is attached to the File's
// handle of a folder, with the key this process claimed for it (attach_named_lock).
void mark_named_lock(int fd);
void attach_named_lock(int fd, HANDLE mutex, const std::wstring& key);
bool has_named_lock(int fd);
void release_named_lock(int fd);
// A mutex is its owning thread's again and again; a key claimed by this process before it
// waits for the mutex keeps a second lock of this process out, as flock does. False when
// this process holds the key already.
bool claim_key(const std::wstring& key);
void drop_claim(const std::wstring& key);
// Closes what a File holds (releasing a named lock). False when the system refuses.
bool close_handle(int fd);

// Seconds since 1970 and nanoseconds from a FILETIME, and back.
void from_filetime(const FILETIME& ft, std::time_t* seconds, long* nsec);
FILETIME to_filetime(std::time_t seconds, long nsec);

}  // namespace platform::win32
