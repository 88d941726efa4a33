/*
 * Makes a pipe, starts a process with the write end as its standard error, and hands back the
 * process handle and the read end, both then the caller's to close.
 */
#include "error_output_child.h"

namespace maphost {

ErrorOutputChild StartWithErrorOutput(const wchar_t *application, std::wstring command_line,
                                      DWORD flags, void *environment) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        return {nullptr, nullptr, GetLastError(), true};
    // The pipe was made with both ends inheritable, but the child needs just the write end.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nul;
    start.hStdOutput = nul;
    start.hStdError = write_end;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(application, command_line.data(), nullptr, nullptr, TRUE,
                                        flags, environment, nullptr, &start, &process);
    // Read before the CloseHandle calls below, which may change the last error.
    const DWORD error = GetLastError();
    // The child holds its own copy; while this one stayed open, a reader would never see the pipe
    // end.
    CloseHandle(write_end);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        CloseHandle(read_end);
        return {nullptr, nullptr, error, false};
    }
    CloseHandle(process.hThread);
    return {process.hProcess, read_end, 0, false};
}

}  // namespace maphost
