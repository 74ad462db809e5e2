// Feeds arbitrary bytes to ORVEL's control file reader as a control file on disk.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

std::filesystem::path work_file() {
    if (work_dir().empty()) {
        work_dir() =
            std::filesystem::temp_directory_path() / ("orvel-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(work_dir());
        std::atexit(remove_work_dir);
    }
    return work_dir() / "point.ctl";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // without console objects the messages go nowhere, which keeps the run quick
    orvel::tq_lib().file_error_exit = 0;
    const std::filesystem::path file = work_file();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    orvel::Settings settings;
    auto tags = orvel::point_tags(settings);
    auto general = orvel::general_handler(settings);
    for (const char* initial :
         {static_cast<const char*>("[point.ctl]"), static_cast<const char*>(nullptr)}) {
        orvel::tqFile* f = orvel::tqFile::create(file.string(), 512);
        orvel::read_control_file(f, tags, general, initial);
        orvel::tqFile::destroy(f);
    }
    settings.new_point.format();
    return 0;
}
