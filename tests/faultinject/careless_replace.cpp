// Replaces a file the ways that lose it on a power failure, so the model can be seen to
// find that: "rename" writes a new file and renames it over the old one without syncing
// it; "inplace" overwrites the middle of the file.
//   careless_replace rename|inplace <file>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/fs.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string file = argv[2];
    const std::string text = "the new content of the file";
    platform::File f;
    if (std::strcmp(argv[1], "rename") == 0) {
        const std::string temp = file + ".tmp";
        if (!platform::File::open(temp, platform::kWrite | platform::kCreate | platform::kTruncate,
                                  &f, 0644)
                 .ok() ||
            !f.write(text.data(), text.size()).ok() || !f.close().ok())
            return 1;
        return platform::rename_file(temp, file).ok() ? 0 : 1;
    }
    if (!platform::File::open(file, platform::kWrite, &f).ok()) return 1;
    for (int i = 0; i < 3; ++i)
        if (!f.pwrite(text.data(), text.size(), 4 + i * 40).ok()) return 1;
    return f.sync().ok() && f.close().ok() ? 0 : 1;
}
