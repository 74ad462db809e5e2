/*
 * Finds built programs, examines and sets file rights, reads and writes whole files, and builds or
 * decodes little-endian byte strings. TempDir's members resolve a name against the temporary
 * folder and pass the work to read_file and write_file, which throw when a file cannot be opened.
 * The Bytes methods append to one string and return the object, so that calls chain in the order
 * of the bytes. Where Windows has no POSIX modes, the helpers reduce them to read-only or
 * writable.
 */
#include "tests/support/support.h"

#include <cstdlib>
#include <fstream>
#ifdef _WIN32
#include "platform/win32/security.h"
#else
#include <sys/stat.h>
#endif
#include <sstream>
#include <stdexcept>
#include <vector>

namespace support {

std::filesystem::path program(std::string_view name) {
    const char* dir = std::getenv("SUITE_BIN_DIR");
    return (dir ? std::filesystem::path(dir) : default_bin_dir()) /
           (std::string(name) + SUITE_EXE_SUFFIX);
}

std::filesystem::path test_program(std::string_view name) {
    // Two steps up from <build>/bin/name reach <build>; taking the file name from program() keeps
    // the platform's suffix.
    return program(name).parent_path().parent_path() / "tests" / program(name).filename();
}

std::filesystem::path install_program(std::string_view name, const std::filesystem::path& dir) {
    const std::filesystem::path built = program(name);
    const std::filesystem::path placed = dir / built.filename();
#ifdef _WIN32
    std::filesystem::copy_file(built, placed);
#else
    // Like the copy on Windows, this throws when the name is already taken in `dir`.
    std::filesystem::create_symlink(built, placed);
#endif
    return placed;
}

void set_env(const std::string& name, const char* value) {
#ifdef _WIN32
    // the C runtime's copy (getenv) and the process's own (what started programs inherit)
    _putenv_s(name.c_str(), value ? value : "");
    SetEnvironmentVariableA(name.c_str(), value);
#else
    if (value)
        ::setenv(name.c_str(), value, 1);
    else
        ::unsetenv(name.c_str());
#endif
}

unsigned mode_of(const std::filesystem::path& p) {
#ifdef _WIN32
    const DWORD a = GetFileAttributesW(p.wstring().c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return 0;
    const unsigned mode = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    // A folder gets the execute bits on top: 0444 becomes 0555 and 0666 becomes 0777.
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? mode | 0111 : mode;
#else
    struct stat st {};
    // The mask drops the file type, which st_mode holds above the permission bits.
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
#endif
}

bool owners_alone(const std::filesystem::path& p) {
#ifdef _WIN32
    const std::wstring w = p.wstring();
    DWORD size = 0;
    // With no buffer this call only reports the size needed, so its own result is not looked at; a
    // size still 0 means the file could not be examined.
    GetFileSecurityW(w.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0) return false;
    // 64-bit elements keep the descriptor aligned, and the extra one covers the remainder: 100
    // bytes take 13 elements, or 104 bytes.
    std::vector<std::uint64_t> sd(size / 8 + 1);
    if (!GetFileSecurityW(w.c_str(), DACL_SECURITY_INFORMATION, sd.data(), size, &size))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // no list at all lets everybody in
    if (!GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted) || !present ||
        dacl == nullptr)
        return false;
    std::vector<unsigned char> user;
    std::uint64_t system[SECURITY_MAX_SID_SIZE / 8 + 1];
    DWORD system_size = sizeof system;
    if (!platform::win32::token_user(&user).ok() ||
        !CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &system_size))
        return false;
    bool users = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // Deny entries and other kinds are refused too: the list must consist of plain allow
        // entries set on the file itself.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERITED_ACE))
            return false;
        // SidStart is the first word of a SID stored inside the entry, so its address serves as
        // the SID.
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        if (EqualSid(sid, user.data()))
            users = true;
        else if (!EqualSid(sid, system))
            return false;
    }
    // An empty list, or one naming only the system account, ends here as false.
    return users;
#else
    struct stat st {};
    // 0600 passes, while 0640 leaves 040 under the mask and fails.
    return ::lstat(p.c_str(), &st) == 0 && (st.st_mode & 077) == 0;
#endif
}

void set_mode(const std::filesystem::path& p, unsigned mode) {
    // Replaces the whole mode and follows a link, whereas mode_of looks at the link itself.
    std::filesystem::permissions(p, static_cast<std::filesystem::perms>(mode));
}

unsigned as_kept(unsigned mode) {
#ifdef _WIN32
    return (mode & 0222) ? 0666 : 0444;
#else
    return mode;
#endif
}

std::string native(std::string name) {
#ifdef _WIN32
    for (char& c : name)
        if (c == '/') c = '\\';
#endif
    return name;
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    auto p = path_ / std::string(name);
    std::filesystem::create_directories(p.parent_path());
    write_file(p, bytes);
}

std::string TempDir::read(std::string_view name) const {
    return read_file(path_ / std::string(name));
}

bool TempDir::exists(std::string_view name) const {
    return std::filesystem::exists(path_ / std::string(name));
}

std::string read_file(const std::filesystem::path& p) {
    // Binary mode keeps CR LF as it stands on disk, so that tests can compare exact bytes.
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream ss;
    // An empty file inserts nothing and sets only the stream's fail bit; str() still gives an
    // empty string.
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + p.string());
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Bytes& Bytes::u8(std::uint8_t v) {
    data_ += static_cast<char>(v);
    return *this;
}

Bytes& Bytes::u16(std::uint16_t v) {
    // Low byte first: 0x1234 is appended as 34 12.
    data_ += static_cast<char>(v & 0xFF);
    data_ += static_cast<char>(v >> 8);
    return *this;
}

Bytes& Bytes::u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xFFFF));
    return u16(static_cast<std::uint16_t>(v >> 16));
}

Bytes& Bytes::addr(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point) {
    return u16(zone).u16(net).u16(node).u16(point);
}

Bytes& Bytes::padded(std::string_view text, std::size_t size, char fill) {
    // The cut keeps t.size() at or below `size`, so the subtraction for the filling cannot wrap.
    std::string_view t = text.substr(0, std::min(text.size(), size));
    data_ += t;
    data_.append(size - t.size(), fill);
    return *this;
}

Bytes& Bytes::counted(std::string_view text) {
    // The length has to fit its single byte; the check comes before anything is appended, so a
    // refused text leaves the data unchanged.
    if (text.size() > 255) throw std::invalid_argument("counted string longer than 255");
    u8(static_cast<std::uint8_t>(text.size()));
    data_ += text;
    return *this;
}

Bytes& Bytes::raw(std::string_view bytes) {
    data_ += bytes;
    return *this;
}

Bytes& Bytes::zeros(std::size_t n) {
    return fill(n, 0);
}

Bytes& Bytes::fill(std::size_t n, std::uint8_t value) {
    data_.append(n, static_cast<char>(value));
    return *this;
}

std::uint16_t get_u16(std::string_view b, std::size_t o) {
    // Going through unsigned char stops a byte such as 0x80 from being sign-extended over the
    // other half; at() throws when the offset runs past the end.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(o)) |
                                      (static_cast<unsigned char>(b.at(o + 1)) << 8));
}

std::uint32_t get_u32(std::string_view b, std::size_t o) {
    // Widened before the shift, because a high half of 0x8000 or more would not fit a signed int.
    return get_u16(b, o) | (static_cast<std::uint32_t>(get_u16(b, o + 2)) << 16);
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // A final "\n" adds no empty line: "a\n" gives one line, while "a\n\nb" gives "a", "" and "b".
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            out.emplace_back(text.substr(pos));
            break;
        }
        out.emplace_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

}  // namespace support
