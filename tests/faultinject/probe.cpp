// A small program that replaces a file the way the suite's programs do; the fault tests
// run it to prove the preload library and the platform's replacement together.
#include <string>

#include "platform/file.h"
#include "platform/fs.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string target = argv[1];
    const std::string temp = target + ".$$$";
    platform::TempFile cleanup(temp);
    platform::File in, out;
    std::string old;
    if (!platform::read_file(target, &old).ok()) return 1;
    if (!platform::File::open(temp, platform::kWrite | platform::kCreate | platform::kTruncate,
                              &out)
             .ok())
        return 1;
    if (!out.write(old + argv[2]).ok() || !out.close().ok()) return 1;
    if (!platform::replace_file(temp, target, target + ".bak").ok()) return 1;
    cleanup.release();
    return 0;
}
