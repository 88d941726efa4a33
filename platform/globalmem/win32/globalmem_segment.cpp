// Named file mappings and their writers' mutexes: names, security, creation and the checks
// before a mapping is trusted.
#define DZ_GLOBALMEM_QUALIFIED_NAMES
// clang-format off
#include "globalmem_segment.h"

#include <cerrno>
#include <mutex>

#include "globalmem_system.h"

// After the layer's headers, whose names it would replace with its GMEM_ macros.
#include <windows.h>
#include <aclapi.h>
#include <ntsecapi.h>
#include <sddl.h>
// clang-format on

namespace dz::globalmem {
namespace {

// This process's user: its SID as text and as the SID itself, found once.
struct User {
    std::wstring sid_text;
    PSID sid = nullptr;  // from LocalAlloc, kept for the process's life
};

const User &ThisUser() {
    static const User user = [] {
        User found;
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return found;
        DWORD bytes = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &bytes);
        std::string buffer(bytes, '\0');
        LPWSTR text = nullptr;
        if (bytes != 0 && GetTokenInformation(token, TokenUser, buffer.data(), bytes, &bytes) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid,
                                   &text)) {
            found.sid_text = text;
            LocalFree(text);
            ConvertStringSidToSidW(found.sid_text.c_str(), &found.sid);
        }
        CloseHandle(token);
        return found;
    }();
    return user;
}

// Owned by the user and open to nobody else: the owner is set too, so that the check on
// opening does not depend on who the system makes the default owner (an administrator's
// objects belong to the Administrators group).
class UserOnly {
  public:
    UserOnly() {
        const std::wstring sddl =
            L"O:" + ThisUser().sid_text + L"D:P(A;;GA;;;" + ThisUser().sid_text + L")";
        if (!ThisUser().sid_text.empty())
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                 &descriptor_, nullptr);
        attributes_ = {sizeof attributes_, descriptor_, FALSE};
    }
    ~UserOnly() { LocalFree(descriptor_); }
    UserOnly(const UserOnly &) = delete;
    UserOnly &operator=(const UserOnly &) = delete;
    SECURITY_ATTRIBUTES *get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// True if the object belongs to this user: nobody else can make one that does.
bool OwnedByUser(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool ours = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                      nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
                      owner != nullptr && ThisUser().sid != nullptr &&
                      EqualSid(owner, ThisUser().sid);
    LocalFree(descriptor);
    return ours;
}

std::wstring NameOf(HGLOBAL handle, const wchar_t *suffix) {
    if (ThisUser().sid_text.empty()) return {};
    return L"Local\\dozidadad-" + ThisUser().sid_text + L"-" + std::to_wstring(handle) + suffix;
}

void Close(void *object) {
    if (object != nullptr) CloseHandle(object);
}

}  // namespace

std::wstring SegmentName(HGLOBAL handle) {
    return NameOf(handle, L"");
}

std::wstring MutexName(HGLOBAL handle) {
    return NameOf(handle, L"-writers");
}

std::uint64_t RandomNonZero() {
    std::uint64_t bits = 0;
    // RtlGenRandom (advapi32's SystemFunction036) rather than BCryptGenRandom: bcrypt.dll is
    // not one of Windows' known DLLs, so importing it would let a bcrypt.dll beside an editor
    // or a plug-in be loaded in its place. advapi32 is a known DLL, always the system's.
    if (!RtlGenRandom(&bits, sizeof bits)) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        bits = static_cast<std::uint64_t>(now.QuadPart) ^
               (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
    }
    return bits | 1;
}

MappedSegment CreateSegment(HGLOBAL handle, unsigned flags, std::uint32_t bytes) {
    MappedSegment segment;
    const std::wstring name = SegmentName(handle), mutex_name = MutexName(handle);
    if (name.empty()) {
        segment.error = EACCES;
        return segment;
    }
    const std::size_t length = SegmentBytes(bytes);
    UserOnly security;
    // Backed by the paging file and committed at once: no memory gives an error here, never a
    // fault at the first store.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, security.get(), PAGE_READWRITE, 0,
                                        static_cast<DWORD>(length), name.c_str());
    const DWORD why = GetLastError();
    if (mapping == nullptr) {
        segment.error = why == ERROR_COMMITMENT_LIMIT || why == ERROR_NOT_ENOUGH_MEMORY ||
                                why == ERROR_OUTOFMEMORY
                            ? ENOSPC
                            : EEXIST;  // another object's name, or one we may not open
        return segment;
    }
    if (why == ERROR_ALREADY_EXISTS) {
        CloseHandle(mapping);
        segment.error = EEXIST;
        return segment;
    }
    // The mutex may outlive an earlier block of the number in a process that still holds it:
    // then it is that block's, and ours only if it belongs to this user.
    HANDLE writers = CreateMutexW(security.get(), FALSE, mutex_name.c_str());
    void *base = writers != nullptr && OwnedByUser(writers)
                     ? MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, length)
                     : nullptr;
    if (base == nullptr) {
        Close(writers);
        CloseHandle(mapping);
        segment.error = EEXIST;
        return segment;
    }
    auto *header = static_cast<SegmentHeader *>(base);
    WriteNewHeader(*header, flags, bytes, RandomNonZero(), 0, GetCurrentProcessId());
    return {header, length, mapping, writers, 0};
}

MappedSegment OpenSegmentOf(HGLOBAL handle) {
    MappedSegment segment;
    const std::wstring name = SegmentName(handle);
    HANDLE mapping = name.empty() ? nullptr
                                  : OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE | READ_CONTROL,
                                                     FALSE, name.c_str());
    if (mapping == nullptr) {
        segment.error = GetLastError() == ERROR_FILE_NOT_FOUND ? ENOENT : EACCES;
        return segment;
    }
    if (!OwnedByUser(mapping)) {
        CloseHandle(mapping);
        segment.error = EACCES;
        return segment;
    }
    void *base = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    MEMORY_BASIC_INFORMATION region{};
    if (base == nullptr || VirtualQuery(base, &region, sizeof region) == 0) {
        if (base != nullptr) UnmapViewOfFile(base);
        CloseHandle(mapping);
        segment.error = EACCES;
        return segment;
    }
    const auto *header = static_cast<const SegmentHeader *>(base);
    int error = 0;
    if (region.RegionSize < kHeaderBytes) {
        error = EBADMSG;
    } else if (header->marker == 0 && header->version == 0) {
        error = ENOENT;  // its creator has not finished it
    } else if (header->marker != kSegmentMarker) {
        error = EBADMSG;
    } else if (header->version != kSegmentVersion) {
        error = EPROTONOSUPPORT;
    } else if (header->data_bytes > GlobalMaxBytes ||
               SegmentBytes(header->data_bytes) > region.RegionSize) {
        error = EBADMSG;
    }
    HANDLE writers = error == 0 ? OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE,
                                             MutexName(handle).c_str())
                                : nullptr;
    if (error == 0 && (writers == nullptr || !OwnedByUser(writers))) error = EACCES;
    if (error != 0) {
        Close(writers);
        UnmapViewOfFile(base);
        CloseHandle(mapping);
        segment.error = error;
        return segment;
    }
    return {static_cast<SegmentHeader *>(base), SegmentBytes(header->data_bytes), mapping, writers,
            0};
}

void UnmapSegment(const MappedSegment &segment) {
    if (segment.header != nullptr) UnmapViewOfFile(segment.header);
    Close(segment.writers);
    Close(segment.mapping);
}

bool CanBarrierAllThreads() {
    return true;
}

bool BarrierAllThreads() {
    FlushProcessWriteBuffers();
    return true;
}

}  // namespace dz::globalmem
