// SPDX-License-Identifier: GPL-3.0-or-later
// Private files on Windows: made with a protected ACL that grants only this user, opened
// without following reparse points, and refused unless owned by the user with no other user
// granted access.
#include "DiskIO/protocol/PrivateFiles.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>
// The security headers need what windows.h declares.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on

namespace PrivateFiles {
namespace {

// Does the same work as the POSIX side with Windows security calls, where an access list takes the
// place of the mode. The user's SID comes from the process token and feeds two things: the
// descriptor given to new folders and files, and the test that an opened one belongs to that user
// alone. Links are opened as themselves and then refused by their attributes. A folder with the
// wrong list is mended, while a file with the wrong list is reported as NotPrivate.
std::string lastErrorText(const std::string& what) {
    return what + ": Windows error " + std::to_string(::GetLastError());
}

// For memory that the security functions allocate and leave to the caller to release with
// LocalFree.
struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null, so unique_ptr would pass
// it to the deleter; it must not be closed.
struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The SID of the user this process runs for, in a buffer of its own.
std::vector<unsigned char> userSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        throw BrokerKeyError(lastErrorText("Cannot read this process's user"));
    // Owned from here on, so the throws below also close the token.
    const Handle owned(token);
    // The call without a buffer is expected to fail; it only stores the needed size. Should it
    // store none, the second call fails and throws.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        throw BrokerKeyError(lastErrorText("Cannot read this process's user"));
    // This pointer leads into the buffer, which is gone after the return, so the SID is copied
    // into a vector of its own.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    std::vector<unsigned char> copy(::GetLengthSid(sid));
    ::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

// A protected DACL (nothing inherited) with one entry: full access for the user.
std::unique_ptr<void, LocalFreer> privateDescriptor(PSID user) {
    LPWSTR sidText = nullptr;
    if (!::ConvertSidToStringSidW(user, &sidText))
        throw BrokerKeyError(lastErrorText("Cannot describe this process's user"));
    // For a user S-1-5-21-1-2-3-1001 the text is D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001). OICI passes
    // the entry on to files and folders made inside a folder.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sidText) + L")";
    ::LocalFree(sidText);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        throw BrokerKeyError(lastErrorText("Cannot make a private access list"));
    return std::unique_ptr<void, LocalFreer>(descriptor);
}

// Owned by the user, and every entry that allows something allows it to the user alone.
bool isPrivate(HANDLE handle, PSID user) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                          &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // The owner and the list both point into this descriptor, so it must stay allocated until the
    // last comparison.
    const std::unique_ptr<void, LocalFreer> freed(descriptor);
    if (!owner || !::EqualSid(owner, user) || !dacl)
        return false; // no DACL at all grants everyone everything
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry))
            return false;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // A deny entry only takes access away, so it cannot open the file to anyone.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        // Other entry types count as not private, because the cast below fits only the plain allow
        // entry.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return false;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // The SID is stored inside the entry, starting at SidStart, so the address of that field
        // serves as the SID pointer. A list granting the user and then Administrators fails at its
        // second entry; a list with no entries passes.
        if (!::EqualSid(const_cast<DWORD*>(&allowed->SidStart), user))
            return false;
    }
    return true;
}

std::wstring wide(const std::string& path) {
    return std::filesystem::path(path).wstring();
}

} // namespace

void preparePrivateFolder(const std::string& folder) {
    std::error_code ignored;
    const std::filesystem::path path(folder);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    std::vector<unsigned char> user = userSid();
    const auto descriptor = privateDescriptor(user.data());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    // The attributes apply only to a folder made by this call. One that already exists keeps its
    // own owner and list, which is why both are examined below.
    if (!::CreateDirectoryW(wide(folder).c_str(), &attributes) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw BrokerKeyError(lastErrorText("Cannot make the folder " + folder));
    // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS. FILE_FLAG_OPEN_REPARSE_POINT opens a link
    // itself instead of its target, so the attribute test can see it. WRITE_DAC is asked for now
    // because the list may be replaced through this same handle.
    const Handle handle(::CreateFileW(
        wide(folder).c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle.get() == INVALID_HANDLE_VALUE ||
        !::GetFileInformationByHandle(handle.get(), &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw BrokerKeyError("The broker key's folder " + folder + " is not a folder");
    // The owner is tested separately since isPrivate gives the same false for a wrong owner and a
    // wrong list, and only the list may be mended.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR ownerDescriptor = nullptr;
    if (::GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &ownerDescriptor) != ERROR_SUCCESS)
        throw BrokerKeyError(lastErrorText("Cannot read the owner of " + folder));
    const std::unique_ptr<void, LocalFreer> freed(ownerDescriptor);
    if (!::EqualSid(owner, user.data()))
        throw BrokerKeyError("The broker key's folder " + folder + " belongs to another user");
    if (!isPrivate(handle.get(), user.data())) {
        BOOL present = FALSE, defaulted = FALSE;
        // Will point into the descriptor built above, which therefore has to outlive the
        // SetSecurityInfo call.
        PACL dacl = nullptr;
        ::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted);
        // The protected flag stops inheritance; without it, entries of the parent folder could
        // apply here again.
        if (::SetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr) != ERROR_SUCCESS)
            throw BrokerKeyError(lastErrorText("Cannot make the folder " + folder + " private"));
    }
}

namespace {

FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
            (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow,
            static_cast<std::int64_t>(
                (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                information.ftLastWriteTime.dwLowDateTime)};
}

} // namespace

std::optional<std::string> readPrivateFile(const std::string& path, std::size_t limit,
                                           FileIdentity* identity) {
    const Handle handle(::CreateFileW(wide(path).c_str(), GENERIC_READ | READ_CONTROL,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        throw BrokerKeyError("Cannot read the broker key file " + path + ": Windows error " +
                             std::to_string(error));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle.get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        throw NotPrivate("The broker key file " + path + " is a link or not a regular file");
    if (information.nNumberOfLinks != 1)
        throw NotPrivate("The broker key file " + path + " has other names (hard links)");
    if (identity)
        *identity = identityFrom(information);
    std::vector<unsigned char> user = userSid();
    if (!isPrivate(handle.get(), user.data()))
        throw NotPrivate("The broker key file " + path +
                         " is not owned by this user alone or is open to other users");
    std::string content(limit, '\0');
    DWORD got = 0;
    if (!::ReadFile(handle.get(), content.data(), static_cast<DWORD>(limit), &got, nullptr))
        throw BrokerKeyError(lastErrorText("Cannot read the broker key file " + path));
    content.resize(got);
    return content;
}

void checkPrivateFolder(const std::string& folder) {
    const std::filesystem::path path(folder);
    if (!path.is_absolute())
        throw BrokerKeyError("The broker key's folder " + folder + " is not an absolute path");
    std::filesystem::path walked;
    for (const auto& part : path) {
        walked /= part;
        const DWORD attributes = ::GetFileAttributesW(walked.wstring().c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            throw BrokerKeyError("The broker key's folder " + folder + " goes through a link (" +
                                 walked.string() + ")");
    }
    const Handle handle(::CreateFileW(
        wide(folder).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle.get() == INVALID_HANDLE_VALUE ||
        !::GetFileInformationByHandle(handle.get(), &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw BrokerKeyError("The broker key's folder " + folder + " is not a folder");
    std::vector<unsigned char> user = userSid();
    if (!isPrivate(handle.get(), user.data()))
        throw BrokerKeyError("The broker key's folder " + folder +
                             " is not this user's alone or is open to other users");
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    const Handle handle(
        ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle.get() == INVALID_HANDLE_VALUE ||
        !::GetFileInformationByHandle(handle.get(), &information))
        return std::nullopt;
    return identityFrom(information);
}

bool createPrivateFile(const std::string& path, const std::string& content) {
    std::vector<unsigned char> user = userSid();
    const auto descriptor = privateDescriptor(user.data());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    // CREATE_NEW fails when the name exists, so only one of two racing programs creates the file.
    // A share mode of 0 keeps others from opening it until the handle closes, so they cannot read
    // it half written.
    const Handle handle(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_EXISTS)
            return false;
        throw BrokerKeyError(lastErrorText("Cannot create the broker key file " + path));
    }
    DWORD written = 0;
    if (!::WriteFile(handle.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                     nullptr) ||
        written != content.size() || !::FlushFileBuffers(handle.get())) {
        ::DeleteFileW(wide(path).c_str());
        throw BrokerKeyError("Cannot write the broker key file " + path);
    }
    return true;
}

std::string homeFolder() {
    const char* profile = std::getenv("USERPROFILE");
    return profile && std::filesystem::path(profile).is_absolute() ? profile : "";
}

std::string localAppDataFolder() {
    if (const char* folder = std::getenv("LOCALAPPDATA");
        folder && std::filesystem::path(folder).is_absolute())
        return folder;
    // The system allocates this string and the caller must free it, whether or not the call
    // succeeds; path holds its own converted copy and stays empty on failure.
    PWSTR known = nullptr;
    std::string path;
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known) == S_OK)
        path = std::filesystem::path(known).string();
    ::CoTaskMemFree(known);
    return path;
}

} // namespace PrivateFiles
