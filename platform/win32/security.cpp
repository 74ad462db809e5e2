#include "platform/win32/security.h"

#include <aclapi.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::win32 {
namespace {

Status failed(DWORD error, std::string context) {
    return Status::Error(errno_of(error), std::move(context));
}

// False where the file's volume says it keeps no access lists; a volume that cannot be
// asked is taken to keep them, so that a list is never dropped unseen.
bool keeps_access_lists(HANDLE h) {
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return true;
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

// A second handle of the file of `h` that may change its access list (and its owner).
// The file is the same object whatever happened to its name meanwhile.
HANDLE for_security(HANDLE h, DWORD access) {
    return ReOpenFile(h, READ_CONTROL | access, kShareAll, 0);
}

}  // namespace

Status token_user(std::vector<unsigned char>* sid) {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        if (GetLastError() != ERROR_NO_TOKEN ||
            !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return failed(GetLastError(), "read the user of this program");
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint64_t> info((size + 7) / 8 + 1);
    const bool got = size > 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size);
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!got) return failed(error, "read the user of this program");
    PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    const auto* u = static_cast<const unsigned char*>(user);
    sid->assign(u, u + GetLengthSid(user));
    return Status::Ok();
}

Status OwnerOnly::make() {
    if (Status s = token_user(&user_); !s.ok()) return s;

    DWORD n = SECURITY_MAX_SID_SIZE;
    system_.assign(n, 0);
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_.data(), &n))
        return failed(GetLastError(), "name the system account");
    system_.resize(n);

    // a program run as the system account has one entry
    const bool one = EqualSid(user_.data(), system_.data()) != 0;
    const DWORD acl_size =
        static_cast<DWORD>(sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) +
                           user_.size() + system_.size());
    acl_.assign(acl_size, 0);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user_.data()) ||
        (!one && !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, system_.data())))
        return failed(GetLastError(), "make an access list");

    // owned by the user, not by a group the system would pick (Administrators), and
    // protected: the folder's inheritable entries do not reach the file
    if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&descriptor_, user_.data(), FALSE) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return failed(GetLastError(), "make an access list");
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return Status::Ok();
}

Status read_security(HANDLE h, const std::string& name, std::string* out) {
    out->clear();
    if (!keeps_access_lists(h)) return Status::Ok();
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD error =
        GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &sd);
    if (error != ERROR_SUCCESS) return failed(error, "read the access list of " + name);
    out->assign(static_cast<const char*>(sd), GetSecurityDescriptorLength(sd));
    LocalFree(sd);
    return Status::Ok();
}

Status apply_security(HANDLE h, const std::string& name, const std::string& descriptor,
                      bool owner) {
    if (descriptor.empty()) return Status::Ok();
    const std::string context = "give " + name + " the access list of the file it replaces";
    // the descriptor's parts are read in place: a copy aligned as the system wants it
    std::vector<std::uint64_t> copy((descriptor.size() + 7) / 8);
    std::memcpy(copy.data(), descriptor.data(), descriptor.size());
    PSECURITY_DESCRIPTOR sd = copy.data();
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner_sid = nullptr;
    if (!IsValidSecurityDescriptor(sd) || !GetSecurityDescriptorControl(sd, &control, &revision) ||
        !GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) ||
        !GetSecurityDescriptorOwner(sd, &owner_sid, &defaulted))
        return Status::Error(EINVAL, context);

    owner = owner && owner_sid != nullptr;
    HANDLE w = for_security(h, WRITE_DAC | (owner ? WRITE_OWNER : 0));
    if (w == INVALID_HANDLE_VALUE && owner) {
        owner = false;  // the owner stays the user's; the access list is what matters
        w = for_security(h, WRITE_DAC);
    }
    if (w == INVALID_HANDLE_VALUE) return failed(GetLastError(), context);
    if (owner) {
        // another owner needs a privilege most users lack: then the file stays the user's
        const DWORD error = SetSecurityInfo(w, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                            owner_sid, nullptr, nullptr, nullptr);
        if (error != ERROR_SUCCESS && error != ERROR_INVALID_OWNER &&
            error != ERROR_ACCESS_DENIED && error != ERROR_PRIVILEGE_NOT_HELD) {
            CloseHandle(w);
            return failed(error, context);
        }
    }
    // A list that inherited keeps inheriting: its inherited entries come from the folder
    // again, the same folder as the old file's.
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    // no list at all (a null one) grants everybody everything, as it did the old file
    const DWORD error = SetSecurityInfo(w, SE_FILE_OBJECT, which, nullptr, nullptr,
                                        present ? dacl : nullptr, nullptr);
    CloseHandle(w);
    if (error != ERROR_SUCCESS) return failed(error, context);
    return Status::Ok();
}

Status inherit_from_folder(HANDLE h, const std::string& name) {
    if (!keeps_access_lists(h)) return Status::Ok();
    const std::string context = "give " + name + " the access rights of its folder";
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return failed(GetLastError(), context);
    HANDLE w = for_security(h, WRITE_DAC);
    if (w == INVALID_HANDLE_VALUE) return failed(GetLastError(), context);
    const DWORD error = SetSecurityInfo(
        w, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, &empty, nullptr);
    CloseHandle(w);
    if (error != ERROR_SUCCESS) return failed(error, context);
    return Status::Ok();
}

}  // namespace platform::win32
