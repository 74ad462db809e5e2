// The scripts' programs in the tests are this one under the name the test gives it (on
// POSIX most tests use small shell scripts, which Windows cannot start directly). It
// writes the arguments it was given as "[a][b]..." to "<its name>.args" in its current
// folder; named "companion", it also copies the file its first argument names to seen.ctl.
// It ends with the code its name stands for: tool 3, fail 255, companion 7, any other 0.
// Named "flaky..." ("flaky1", "flaky2"), it ends with the number that "<its name>.code"
// holds (0 when there is none) and adds a line to "<its name>.env" with what QUILDAR_DRYRUN
// and QUILDAR_IDEMPOTENT hold.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/file.h"

namespace {

bool write_whole(const std::string& name, const std::string& bytes) {
    platform::File f;
    return platform::File::open(name, platform::kWrite | platform::kCreate | platform::kTruncate,
                                &f)
               .ok() &&
           f.write(bytes).ok() && f.close().ok();
}

}  // namespace

int main(int argc, char** argv) {
    platform::init_locale();
    const std::vector<std::string> args = platform::arguments(argc, argv);
    const std::string stem = std::filesystem::path(argc > 0 ? argv[0] : "").stem().string();
    const std::string name = platform::ascii_lower(stem);

    std::string text;
    for (const auto& a : args) text += "[" + a + "]";
    if (!write_whole(name + ".args", text)) return 100;
    if (name == "companion") {
        std::error_code ec;
        if (args.empty() ||
            !std::filesystem::copy_file(args[0], "seen.ctl",
                                        std::filesystem::copy_options::overwrite_existing, ec))
            return 101;
    }
    if (name.starts_with("flaky")) {
        std::string code, env;
        (void)platform::read_file(name + ".code", &code);
        (void)platform::read_file(name + ".env", &env);
        for (const char* var : {"QUILDAR_DRYRUN", "QUILDAR_IDEMPOTENT"})
            env += std::string(var) + "=" + platform::get_env(var).value_or("-") + " ";
        if (!write_whole(name + ".env", env + "\n")) return 100;
        return code.empty() ? 0 : std::atoi(code.c_str());
    }
    const std::map<std::string, int> codes = {{"tool", 3}, {"fail", 255}, {"companion", 7}};
    const auto code = codes.find(name);
    return code == codes.end() ? 0 : code->second;
}
