// The editor started as a process of its own on Windows.
#include <windows.h>

#include "commands.h"
#include "exception_code.h"
#include "text.h"

namespace maphost {

std::string EditorMissing(const std::string &module, const std::string &editor) {
    return Shown(module) + "'s editor " + Shown(editor) +
           " is missing: it is not beside the plug-in";
}

// Blocks without a time limit until the editor ends, then returns "" for exit code 0 or a phrase
// for how else it ended; throws only when it cannot be started.
std::string RunEditor(const std::filesystem::path &program, const std::string &argument) {
    std::wstring command_line = QuotedArgument(program.wstring()) + L" " + Wide(argument);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable buffer. The program is
    // named separately, so Windows need not work it out from that text.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &start, &process))
        throw HostError("cannot start " + Shown(Narrow(program.wstring())) + ": " +
                        ErrorText(GetLastError()));
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (code == 0) return "";
    // An unhandled exception leaves its code as the exit code, so such values are told as a crash.
    if (IsErrorStatus(code)) return CrashedWithException(code);
    return "ended with exit code " + std::to_string(code);
}

}  // namespace maphost
