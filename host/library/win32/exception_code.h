// A Windows program's exit code that is the exception which ended it, as maphost says it.
#ifndef DOZIDADAD_HOST_WIN32_EXCEPTION_CODE_H
#define DOZIDADAD_HOST_WIN32_EXCEPTION_CODE_H

#include <windows.h>

#include <string>

namespace maphost {

// True for an NTSTATUS of severity "error": an exception ended the program.
inline bool IsErrorStatus(DWORD code) {
    return (code & 0xF0000000u) == 0xC0000000u;
}

// "crashed with exception 0xC0000005"
std::string CrashedWithException(DWORD code);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_WIN32_EXCEPTION_CODE_H
