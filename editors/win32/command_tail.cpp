// The command tail on Windows: what follows the program name on the process's command line,
// as the system keeps it, so that the handle argument is read from exactly what the caller
// wrote, quotes and blanks included.
// clang-format off
#include "handle_argument.h"

#include <windows.h>
// clang-format on

namespace dz::editors {

std::string CommandTail(int, char **) {
    const wchar_t *line = GetCommandLineW();
    // The program name: up to the closing quote when it starts with one, else up to the first
    // blank, as the C runtime reads it.
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line > L' ') ++line;
    }
    // Characters outside Latin-1 cannot be digits, signs or "$": they read as "?".
    std::string tail;
    for (; *line != L'\0'; ++line) tail += *line < 256 ? static_cast<char>(*line) : '?';
    return tail;
}

}  // namespace dz::editors
