// Where a PNG goes on Windows: standard output, a character device or pipe, or a file replaced
// whole (png_output.h).
#include "png_output.h"

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <filesystem>
#include <vector>

#include "buffered_writer.h"
#include "host_error.h"
#include "system.h"
#include "text.h"
#include "write_all.h"

namespace maphost {
namespace {

// The temporary file the console's control handler removes; one output at a time has one.
wchar_t g_pending[32768];
std::atomic<bool> g_pending_set{false};

// Held while the temporary file is made and named, and while the handler removes it: the
// handler runs on a thread of its own, so it finds either no file yet or one it knows.
SRWLOCK g_pending_lock = SRWLOCK_INIT;

// Ctrl+C, Ctrl+Break, a closed console, a logoff: the temporary file goes, then the default
// handler ends the program as it would have.
BOOL WINAPI RemovePending(DWORD) {
    AcquireSRWLockExclusive(&g_pending_lock);
    if (g_pending_set.load()) DeleteFileW(g_pending);
    ReleaseSRWLockExclusive(&g_pending_lock);
    return FALSE;
}

// With g_pending_lock held, right after the file is made.
void WatchPending(const std::wstring &path) {
    if (path.size() >= std::size(g_pending)) return;
    std::wmemcpy(g_pending, path.c_str(), path.size() + 1);
    g_pending_set.store(true);
}

void ForgetPending() {
    g_pending_set.store(false);
    SetConsoleCtrlHandler(RemovePending, FALSE);
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

bool EndsWithPng(const std::string &name) {
    return name.size() > 4 && CompareStringOrdinal(Wide(name.substr(name.size() - 4)).c_str(), -1,
                                                   L".png", -1, TRUE) == CSTR_EQUAL;
}

// Names of devices and pipes, which are written whatever their names: "NUL" and "\\.\...".
bool NamesADevice(const std::string &name) {
    return name.rfind("\\\\.\\", 0) == 0 ||
           CompareStringOrdinal(Wide(name).c_str(), -1, L"NUL", -1, TRUE) == CSTR_EQUAL;
}

[[noreturn]] void CannotWrite(const std::string &target, const std::string &why) {
    throw HostError("cannot write " + target + ": " + why);
}

// The target with the symbolic links of its last component followed; a relative link is taken
// from the link's folder. The file need not exist.
std::filesystem::path FollowLinks(const std::string &target) {
    std::filesystem::path path = PathFromUtf8(target);
    for (int hops = 0;; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
        if (hops == 40) CannotWrite(target, "too many levels of symbolic links");
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) CannotWrite(target, error.message());
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
}

constexpr const char *kTerminal = "it is a terminal; redirect standard output to a file or a pipe";

}  // namespace

bool IsPngName(const std::string &name) {
    return name == "-" || EndsWithPng(name) || NamesADevice(name);
}

PngOutput::PngOutput(const std::string &target) : target_(target) {
    if (target == "-") {
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (out == nullptr || out == INVALID_HANDLE_VALUE) Refuse("it is closed");
        if (IsConsole(out)) Refuse(kTerminal);
        kind_ = Kind::kStandardOutput;
        handle_ = out;
        return;
    }
    const std::filesystem::path path = PathFromUtf8(target);
    if (!EndsWithPng(target)) {
        // A device or a pipe, written as it is; a pipe's server waits for its client.
        HANDLE device = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) CannotWrite(target, ErrorText(GetLastError()));
        const DWORD type = GetFileType(device);
        const bool console = IsConsole(device);
        if (console || (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE)) {
            CloseHandle(device);
            CannotWrite(target, console ? "it is a terminal" : "it is not a device or a pipe");
        }
        kind_ = Kind::kDirect;
        handle_ = device;
        return;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        CannotWrite(target, "it is a folder");
    // A regular file, or none yet: replaced where its links end.
    const std::filesystem::path place = FollowLinks(target);
    std::error_code error;
    if (std::filesystem::is_directory(place, error)) CannotWrite(target, "it is a folder");
    place_ = Utf8(place);
    kind_ = Kind::kReplace;
    const std::filesystem::path folder = place.has_parent_path() ? place.parent_path() : L".";
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // The handler is there before the file, so that no control event finds the file unwatched.
    SetConsoleCtrlHandler(RemovePending, TRUE);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[32];
        std::swprintf(suffix, std::size(suffix), L".%08lx%02x",
                      static_cast<unsigned long>(now.QuadPart ^ GetCurrentProcessId()), attempt);
        const std::filesystem::path candidate =
            folder / (L"." + place.filename().wstring() + suffix);
        // Shared for deletion, so that the control handler can remove it while it is open.
        AcquireSRWLockExclusive(&g_pending_lock);
        HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD failure = GetLastError();
        if (file != INVALID_HANDLE_VALUE) WatchPending(candidate.wstring());
        ReleaseSRWLockExclusive(&g_pending_lock);
        if (file == INVALID_HANDLE_VALUE) {
            if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS) continue;
            ForgetPending();
            CannotWrite(target, ErrorText(failure));
        }
        handle_ = file;
        temporary_ = Utf8(candidate);
        return;
    }
    ForgetPending();
    CannotWrite(target, "no temporary name beside it is free");
}

PngOutput::~PngOutput() {
    if (kind_ == Kind::kDirect && handle_ != nullptr) CloseHandle(handle_);
    if (kind_ != Kind::kReplace || temporary_.empty()) return;
    // Removed before the handler forgets it, so that no control event finds it unwatched.
    CloseHandle(handle_);
    DeleteFileW(PathFromUtf8(temporary_).c_str());
    ForgetPending();
}

void PngOutput::Refuse(const std::string &why) const {
    CannotWrite(target_ == "-" ? "the picture to standard output" : target_, why);
}

void PngOutput::Commit(const Image &image, const RowsEncoded &rows_encoded) {
    BufferedWriter writer([handle = handle_](const std::uint8_t *bytes, std::size_t size) {
        return WriteAll(handle, bytes, size);
    });
    std::string why = EncodePng(
        image,
        [&](const std::uint8_t *bytes, std::size_t size) { return writer.Write(bytes, size); },
        rows_encoded);
    if (why.empty()) why = writer.Flush();
    if (!why.empty()) Refuse(why);
    if (kind_ == Kind::kDirect) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
    if (kind_ != Kind::kReplace) return;
    // A file is renamed closed; the temporary name stays watched until it is gone.
    CloseHandle(handle_);
    handle_ = nullptr;
    const std::wstring from = PathFromUtf8(temporary_).wstring();
    if (!MoveFileExW(from.c_str(), PathFromUtf8(place_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD failure = GetLastError();
        DeleteFileW(from.c_str());
        ForgetPending();
        temporary_.clear();
        Refuse(ErrorText(failure));
    }
    ForgetPending();
    temporary_.clear();
}

}  // namespace maphost
