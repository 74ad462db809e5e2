// Rewrites one file the way the programs do, for the fault sweeps: keeps the first 100
// bytes, drops 10, inserts a marker, copies the rest, keeps a backup.
//   rewrite_probe <file> <temp name> <backup>
#include <cstdio>

#include "platform/rewrite.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    platform::Rewrite rw;
    platform::RewriteOptions options;
    options.temp_name = argv[2];
    options.backup = argv[3];
    platform::Status s = rw.open(argv[1], options);
    if (s.ok()) {
        rw.copy(100);
        rw.skip(10);
        rw.write("NEW-BYTES");
        rw.copy_rest();
        s = rw.commit();
    }
    if (!s.ok()) {
        std::fprintf(stderr, "%s\n", s.message().c_str());
        return 1;
    }
    return 0;
}
