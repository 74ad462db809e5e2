// Replaces a file the ways that lose it on a power failure, so the model can be seen to
// find that: "rename" writes a new file and renames it over the old one without syncing
// it; "inplace" overwrites the middle of the file.
//   careless_replace rename|inplace <file>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string file = argv[2];
    const char text[] = "the new content of the file";
    if (std::strcmp(argv[1], "rename") == 0) {
        const std::string temp = file + ".tmp";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, text, sizeof text - 1) != sizeof text - 1) return 1;
        ::close(fd);
        return std::rename(temp.c_str(), file.c_str()) == 0 ? 0 : 1;
    }
    int fd = ::open(file.c_str(), O_WRONLY);
    if (fd < 0) return 1;
    for (int i = 0; i < 3; ++i)
        if (::pwrite(fd, text, sizeof text - 1, 4 + i * 40) != sizeof text - 1) return 1;
    return ::fsync(fd) == 0 && ::close(fd) == 0 ? 0 : 1;
}
