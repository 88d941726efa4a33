// The few things maphost asks of its system outside plug-ins, children and picture files, one
// implementation per system (posix/system.cpp, win32/system.cpp).
#ifndef DOZIDADAD_HOST_SYSTEM_H
#define DOZIDADAD_HOST_SYSTEM_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace maphost {

// Paths as UTF-8 text and back: maphost's texts are UTF-8 on every system, Windows' paths are
// UTF-16 underneath.
std::filesystem::path PathFromUtf8(const std::string &text);
std::string Utf8(const std::filesystem::path &path);
// An environment variable's value as UTF-8 text; nothing when it is not set.
std::optional<std::string> EnvironmentVariable(const char *name);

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
