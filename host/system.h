// The few things maphost asks of its system outside plug-ins, children and picture files, one
// implementation per system (posix/system.cpp, win32/system.cpp).
#ifndef DOZIDADAD_HOST_SYSTEM_H
#define DOZIDADAD_HOST_SYSTEM_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "paths.h"  // paths as UTF-8 text, the environment, executable files

namespace maphost {

// Writes all of `text` to standard output: "" when done, or why not ("No space left on device").
std::string WriteToStandardOutput(const std::string &text);
// Closes standard output for good: "" or why that failed.
std::string CloseStandardOutputFile();
// Writes one message line to standard error, whatever becomes of it.
void WriteToStandardError(const std::string &text);

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// The number of cores this process may run on.
int AvailableCores();

}  // namespace maphost

#endif  // DOZIDADAD_HOST_SYSTEM_H
