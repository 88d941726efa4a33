// Paths as UTF-8 text and back, the environment, and executable files: the host library's texts
// are UTF-8 on every system, Windows' paths are UTF-16 underneath (posix/paths.cpp,
// win32/paths.cpp).
#ifndef DOZIDADAD_HOST_LIBRARY_PATHS_H
#define DOZIDADAD_HOST_LIBRARY_PATHS_H

#include <filesystem>
#include <optional>
#include <string>

namespace maphost {

std::filesystem::path PathFromUtf8(const std::string &text);
std::string Utf8(const std::filesystem::path &path);
// An environment variable's value as UTF-8 text; nothing when it is not set.
std::optional<std::string> EnvironmentVariable(const char *name);
// True if the file exists and may be started as a program.
bool IsExecutableFile(const std::filesystem::path &file);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_LIBRARY_PATHS_H
