/*
 * Tells whether an open file and a name lead to the same file by comparing volume serial and file
 * index, so differing spellings or hard links still match; any failure counts as different.
 */
#include "platform/file_identity.h"

#include "platform/path.h"
#include "platform/win32/win32.h"

namespace platform {

bool same_file(const File& file, std::string_view name) {
    BY_HANDLE_FILE_INFORMATION open_info, name_info;
    if (!file.is_open() || !GetFileInformationByHandle(win32::handle_of(file.fd()), &open_info))
        return false;
    // Access 0 asks for metadata only, and backup semantics lets the name be a folder.
    HANDLE h = CreateFileW(win32::wide(resolve(name)).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = GetFileInformationByHandle(h, &name_info);
    CloseHandle(h);
    return ok && open_info.dwVolumeSerialNumber == name_info.dwVolumeSerialNumber &&
           open_info.nFileIndexHigh == name_info.nFileIndexHigh &&
           open_info.nFileIndexLow == name_info.nFileIndexLow;
}

}  // namespace platform
