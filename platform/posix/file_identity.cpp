/*
 * Tells whether an open file and a name lead to the same file by device and inode number, so links
 * to it count too.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

#include "platform/path.h"

namespace platform {

bool same_file(const File& file, std::string_view name) {
    struct stat open_st, name_st;
    if (!file.is_open() || ::fstat(file.fd(), &open_st) != 0) return false;
    if (::stat(resolve(name).c_str(), &name_st) != 0) return false;
    return open_st.st_dev == name_st.st_dev && open_st.st_ino == name_st.st_ino;
}

}  // namespace platform
