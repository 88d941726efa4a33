// Where a PNG goes on Windows: standard output, a character device or pipe, or a file replaced
// whole (png_output.h); the system's half of PngOutput.
#include "png_output.h"

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <filesystem>

#include "png_output_steps.h"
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

HANDLE AsHandle(std::intptr_t file) {
    return reinterpret_cast<HANDLE>(file);
}

std::intptr_t AsFile(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// The device or pipe `target`, opened for writing as it is; a pipe's server waits for its
// client.
HANDLE OpenDirect(const std::string &target) {
    HANDLE device =
        CreateFileW(PathFromUtf8(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) CannotWrite(target, ErrorText(GetLastError()));
    const DWORD type = GetFileType(device);
    const bool console = IsConsole(device);
    if (console || (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE)) {
        CloseHandle(device);
        CannotWrite(target, console ? "it is a terminal" : "it is not a device or a pipe");
    }
    return device;
}

// A new file beside `place`, hidden, watched by the control handler from the moment it exists;
// its name in `temporary`.
HANDLE OpenTemporary(const std::string &target, const std::filesystem::path &place,
                     std::string &temporary) {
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
        temporary = Utf8(candidate);
        return file;
    }
    ForgetPending();
    CannotWrite(target, "no temporary name beside it is free");
}

}  // namespace

std::string TooManyLinks() {
    return "too many levels of symbolic links";
}

bool IsPngName(const std::string &name) {
    return name == "-" || EndsWithPng(name) || NamesADevice(name);
}

PngOutput::PngOutput(const std::string &target) : target_(target) {
    if (target == "-") {
        UseStandardOutput();
        return;
    }
    if (!EndsWithPng(target)) {
        file_ = AsFile(OpenDirect(target));
        kind_ = Kind::kDirect;
        return;
    }
    const DWORD attributes = GetFileAttributesW(PathFromUtf8(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        CannotWrite(target, "it is a folder");
    // A regular file, or none yet: replaced where its links end.
    const std::filesystem::path place = FollowLinks(target);
    std::error_code error;
    if (std::filesystem::is_directory(place, error)) CannotWrite(target, "it is a folder");
    place_ = Utf8(place);
    kind_ = Kind::kReplace;
    file_ = AsFile(OpenTemporary(target, place, temporary_));
}

PngOutput::~PngOutput() {
    if (kind_ == Kind::kDirect && file_ != -1) CloseHandle(AsHandle(file_));
    if (kind_ != Kind::kReplace || temporary_.empty()) return;
    // Removed before the handler forgets it, so that no control event finds it unwatched.
    if (file_ != -1) CloseHandle(AsHandle(file_));
    DeleteFileW(PathFromUtf8(temporary_).c_str());
    ForgetPending();
}

void PngOutput::UseStandardOutput() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) Refuse("it is closed");
    if (IsConsole(out)) Refuse(kTerminal);
    kind_ = Kind::kStandardOutput;
    file_ = AsFile(out);
}

std::string PngOutput::WriteOut(const std::uint8_t *bytes, std::size_t size) const {
    return WriteAll(AsHandle(file_), bytes, size);
}

void PngOutput::CloseFile() {
    CloseHandle(AsHandle(file_));
    file_ = -1;
}

std::string PngOutput::PutInPlace() {
    // A file is renamed closed; the temporary name stays watched until it is gone.
    CloseFile();
    if (!MoveFileExW(PathFromUtf8(temporary_).c_str(), PathFromUtf8(place_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return ErrorText(GetLastError());
    return "";
}

void PngOutput::EndTemporary() {
    ForgetPending();
}

}  // namespace maphost
