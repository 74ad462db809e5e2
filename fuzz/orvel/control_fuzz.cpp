// Feeds arbitrary bytes to ORVEL's control file reader as a control file on disk, and as
// the value of one line between lines that must keep their meaning: whatever a value holds
// (any length, any bytes but a line end), it never becomes a key, a section or a directive.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "control_reader.h"
#include "settings.h"
#include "tq_lib.h"

namespace {

std::filesystem::path& work_dir() {
    static std::filesystem::path dir;
    return dir;
}

void remove_work_dir() {
    std::error_code ec;
    std::filesystem::remove_all(work_dir(), ec);
}

std::filesystem::path work_file(const char* name) {
    if (work_dir().empty()) {
        work_dir() =
            std::filesystem::temp_directory_path() / ("orvel-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(work_dir());
        std::atexit(remove_work_dir);
    }
    return work_dir() / name;
}

void write(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int read(const std::filesystem::path& file, orvel::Settings& settings, const char* initial) {
    auto tags = orvel::point_tags(settings);
    auto general = orvel::general_handler(settings);
    orvel::tqFile* f = orvel::tqFile::create(file.string(), 512);
    int result = orvel::read_control_file(f, tags, general, initial);
    orvel::tqFile::destroy(f);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // without console objects the messages go nowhere, which keeps the run quick
    orvel::tq_lib().file_error_exit = 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // the bytes as a whole file, read as either control file
    const std::filesystem::path file = work_file("point.ctl");
    write(file, bytes);
    for (const char* initial :
         {static_cast<const char*>("[point.ctl]"), static_cast<const char*>(nullptr)}) {
        orvel::Settings settings;
        read(file, settings, initial);
        settings.new_point.format();
    }

    // the bytes as one value: line ends are what the writer of the file stops, the rest
    // stays data
    std::string value;
    for (char c : bytes)
        if (c != '\r' && c != '\n' && c != '\0') value += c;
    const std::filesystem::path valued = work_file("valued.ctl");
    write(valued, "[point.ctl]\r\nPOINTAKA=2:240/5.1\r\nPOINTNAME=" + value +
                      "\r\nPASSWORD=pw\r\n[General]\r\nDefaultPoint=2:240/5\r\n");
    orvel::Settings s;
    const std::string dir_before = s.fmail_dir;
    if (read(valued, s, "[point.ctl]") != 1) std::abort();
    if (s.new_point.format() != "2:240/5.1" || s.password != "PW" ||
        s.default_point.format() != "2:240/5.0" || s.fmail_dir != dir_before)
        std::abort();
    // the name is the value, at most cut short
    std::string_view v = value;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    if (v.compare(0, s.point_name.size(), s.point_name) != 0) std::abort();
    return 0;
}
