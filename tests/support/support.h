// What every test uses: running a built program, temporary directories, byte builders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

// ---- running a program -------------------------------------------------------------

struct RunResult {
    int exit_code = -1;  // 128 + signal when killed
    std::string out;     // standard output
    std::string err;     // standard error
};

struct RunOptions {
    std::filesystem::path cwd;                             // empty: the current directory
    std::vector<std::pair<std::string, std::string>> env;  // added or replaced
    std::vector<std::string> unset_env;                    // removed
    std::string stdin_text;
    bool c_locale = true;  // LANG=C, LC_ALL=C unless env says otherwise
    int timeout_seconds = 60;
};

// The path of a built program ("quildar" -> <build>/bin/quildar, quildar.exe on Windows),
// from SUITE_BIN_DIR.
std::filesystem::path program(std::string_view name);
// Where the built programs are when SUITE_BIN_DIR is not set.
std::filesystem::path default_bin_dir();
// A small program the tests start, built beside the test binaries (<build>/tests).
std::filesystem::path test_program(std::string_view name);

// Puts the built program into `dir` as an operator installs it beside its files: a
// symbolic link on POSIX, a copy on Windows (where a link needs rights of its own).
// Returns its path there.
std::filesystem::path install_program(std::string_view name, const std::filesystem::path& dir);

// Sets an environment variable of this process (seen by getenv and by the programs the
// tests start), or removes it when `value` is null.
void set_env(const std::string& name, const char* value);

// The permission bits of a file as the tests compare them (0 when it cannot be examined):
// on POSIX the mode of the name itself (a link is not followed); on Windows, which keeps
// no mode, 0444 for a read-only file and 0666 otherwise (0555/0777 for a folder).
unsigned mode_of(const std::filesystem::path& p);
// Gives a file the permission bits `mode` (on Windows only read-only or not).
void set_mode(const std::filesystem::path& p, unsigned mode);
// What mode_of gives for a file given `mode`: `mode` itself on POSIX; on Windows 0444
// without any write bit and 0666 otherwise.
unsigned as_kept(unsigned mode);

// Whether nobody but the file's owner may open it: on POSIX, no bit for the group or others
// (the name itself, a link is not followed); on Windows, an access list that allows the
// user running the tests and the system account alone, no entry of it taken from the folder.
bool owners_alone(const std::filesystem::path& p);

// A name as the programs write it in their messages: "/" between its parts ("\\" on
// Windows).
std::string native(std::string name);

// What separates the folders of PATH: ':' (';' on Windows).
#ifdef _WIN32
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr char kPathListSeparator = ':';
#endif

// Runs `exe` with `args` and captures everything.
RunResult run(const std::filesystem::path& exe, const std::vector<std::string>& args,
              const RunOptions& options = {});

// ---- temporary directories -----------------------------------------------------------

class TempDir {
  public:
    TempDir();  // a fresh directory under $TMPDIR (or /tmp)
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    void write(std::string_view name, std::string_view bytes) const;  // creates folders
    std::string read(std::string_view name) const;                    // whole file
    bool exists(std::string_view name) const;

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view bytes);

// ---- byte builders ------------------------------------------------------------------

class Bytes {
  public:
    Bytes& u8(std::uint8_t v);
    Bytes& u16(std::uint16_t v);  // little-endian
    Bytes& u32(std::uint32_t v);  // little-endian
    Bytes& addr(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point);
    // The text followed by NULs (or `fill`) up to `size` bytes; a longer text is cut.
    Bytes& padded(std::string_view text, std::size_t size, char fill = '\0');
    Bytes& counted(std::string_view text);  // one length byte, then the characters
    Bytes& raw(std::string_view bytes);
    Bytes& zeros(std::size_t n);
    Bytes& fill(std::size_t n, std::uint8_t value);

    std::size_t size() const { return data_.size(); }
    const std::string& str() const { return data_; }
    operator std::string() const { return data_; }

  private:
    std::string data_;
};

std::uint16_t get_u16(std::string_view bytes, std::size_t offset);
std::uint32_t get_u32(std::string_view bytes, std::size_t offset);

// Splits text into lines at "\n" (a trailing "\r" stays on each line).
std::vector<std::string> lines_of(std::string_view text);

}  // namespace support
