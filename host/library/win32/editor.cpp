// The editor started as a process of its own on Windows.
#include "editor.h"

#include <windows.h>

#include "exception_code.h"
#include "host_error.h"
#include "text.h"

namespace maphost {

std::string EditorMissing(const std::string &module, const std::string &editor) {
    return module + "'s editor " + editor + " is missing: it is not beside the plug-in";
}

namespace {

// The editor's process, started; its thread's handle closed.
HANDLE Start(const std::filesystem::path &program, const std::string &argument) {
    std::wstring command_line = QuotedArgument(program.wstring()) + L" " + Wide(argument);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &start, &process))
        throw HostError("cannot start " + Narrow(program.wstring()) + ": " +
                        ErrorText(GetLastError()));
    CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace

EditorEnd RunEditor(const std::filesystem::path &program, const std::string &argument) {
    const HANDLE process = Start(program, argument);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (IsErrorStatus(code)) return {false, 0, CrashedWithException(code)};
    return {true, static_cast<int>(code), ""};
}

void StartEditor(const std::filesystem::path &program, const std::string &argument) {
    // A process without a handle open to it is nobody's to wait for.
    CloseHandle(Start(program, argument));
}

}  // namespace maphost
