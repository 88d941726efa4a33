// A process started with no window, no input and no output but its standard error, which comes
// to this process through a pipe: how maphost.exe starts a second maphost.exe and check's
// editor.
#ifndef DOZIDADAD_HOST_WIN32_ERROR_OUTPUT_CHILD_H
#define DOZIDADAD_HOST_WIN32_ERROR_OUTPUT_CHILD_H

#include <windows.h>

#include <string>

namespace maphost {

struct ErrorOutputChild {
    HANDLE process = nullptr;       // nullptr when it was not started
    HANDLE error_output = nullptr;  // the pipe's end to read; closed by the caller
    DWORD error = 0;                // why it was not started: a system error code
    bool no_pipe = false;           // ... or because no pipe could be made
};

// CreateProcessW(application, command_line, ..., flags, environment) with the child's standard
// input and output on NUL and its standard error on the pipe. `application` and `environment`
// may be null, as CreateProcessW takes them.
ErrorOutputChild StartWithErrorOutput(const wchar_t *application, std::wstring command_line,
                                      DWORD flags, void *environment);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_WIN32_ERROR_OUTPUT_CHILD_H
