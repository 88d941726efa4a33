// The editor started as a process of its own on Windows.
#include <windows.h>

#include <cstdio>

#include "commands.h"
#include "text.h"

namespace maphost {

std::string EditorMissing(const std::string &module, const std::string &editor) {
    return module + "'s editor " + editor + " is missing: it is not beside the plug-in";
}

std::string RunEditor(const std::filesystem::path &program, const std::string &argument) {
    std::wstring command_line = QuotedArgument(program.wstring()) + L" " + Wide(argument);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &start, &process))
        throw HostError("cannot start " + Narrow(program.wstring()) + ": " +
                        ErrorText(GetLastError()));
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (code == 0) return "";
    // An exception that ended the program is an NTSTATUS of severity "error".
    if ((code & 0xF0000000u) == 0xC0000000u) {
        char text[48];
        std::snprintf(text, sizeof text, "crashed with exception 0x%08lX",
                      static_cast<unsigned long>(code));
        return text;
    }
    return "ended with exit code " + std::to_string(code);
}

}  // namespace maphost
