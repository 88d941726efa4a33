// Paths, the environment and executable files on Linux.
#include "paths.h"

#include <unistd.h>

#include <cstdlib>

namespace maphost {

// The bytes are taken over unchanged and not checked for being valid UTF-8.
std::filesystem::path PathFromUtf8(const std::string &text) {
    return std::filesystem::path(text);
}

std::string Utf8(const std::filesystem::path &path) {
    return path.string();
}

std::optional<std::string> EnvironmentVariable(const char *name) {
    const char *value = std::getenv(name);
    // A variable set to nothing gives an empty string, not nullopt.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool IsExecutableFile(const std::filesystem::path &file) {
    // access tests the real user's rights, and also fails for a missing file.
    return access(file.c_str(), X_OK) == 0;
}

}  // namespace maphost
