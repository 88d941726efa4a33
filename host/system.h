// The few things maphost asks of its system outside plug-ins, children and picture files, one
// implementation per system (system_posix.cpp, system_win32.cpp).
#ifndef DOZIDADAD_HOST_SYSTEM_H
#define DOZIDADAD_HOST_SYSTEM_H

#include <cstddef>
#include <filesystem>
#include <string>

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

// True if the file exists and may be started as a program.
bool IsExecutableFile(const std::filesystem::path &file);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_SYSTEM_H
