// A small program that changes a file the way the suite's programs do, through the
// platform's rewrite: the old bytes, then the text given, with the old file kept as
// <file>.bak. The fault tests run it to prove the fault seam and the rewrite together.
#include <string>

#include "platform/path.h"
#include "platform/rewrite.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string target = argv[1];
    platform::RewriteOptions options;
    options.temp_name = platform::base_part(target) + ".$$$";
    options.backup = target + ".bak";
    platform::Rewrite rw;
    if (!rw.open(target, options).ok()) return 1;
    rw.copy_rest();
    rw.write(std::string(argv[2]));
    return rw.commit().ok() ? 0 : 1;
}
