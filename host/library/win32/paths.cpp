// Paths, the environment and executable files on Windows.
#include "paths.h"

#include <windows.h>

#include "text.h"

namespace maphost {

std::filesystem::path PathFromUtf8(const std::string &text) {
    return std::filesystem::path(Wide(text));
}

std::string Utf8(const std::filesystem::path &path) {
    return Narrow(path.wstring());
}

std::optional<std::string> EnvironmentVariable(const char *name) {
    const std::wstring wide_name = Wide(name);
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(length);
    return Narrow(value);
}

bool IsExecutableFile(const std::filesystem::path &file) {
    // Windows has no execute bit: any regular file can be started, and fails then if it is not
    // a program.
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

}  // namespace maphost
