// maphost's system calls outside plug-ins, children and pictures, on Windows.
#include "system.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <thread>

#include "text.h"
#include "write_all.h"

namespace maphost {
namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Text to a standard handle: on a console as UTF-16, which the console shows whatever its code
// page; elsewhere (a file, a pipe) as UTF-8 with Windows' line ends.
std::string WriteText(HANDLE handle, const std::string &text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "it is closed";
    if (IsConsole(handle)) {
        const std::wstring wide = Wide(text);
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            const DWORD size = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
            if (!WriteConsoleW(handle, wide.data() + done, size, &written, nullptr) || written == 0)
                return ErrorText(GetLastError());
            done += written;
        }
        return "";
    }
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return WriteAll(handle, bytes.data(), bytes.size());
}

}  // namespace

std::string WriteToStandardOutput(const std::string &text) {
    return WriteText(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

std::string CloseStandardOutputFile() {
    // WriteFile has handed everything to the system: nothing is left to fail at close.
    return "";
}

void WriteToStandardError(const std::string &text) {
    WriteText(GetStdHandle(STD_ERROR_HANDLE), text);
}

bool StandardOutputIsTerminal() {
    return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool StandardErrorIsTerminal() {
    return IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

int AvailableCores() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return std::popcount(static_cast<std::uintptr_t>(process));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace maphost
