// maphost's system calls outside plug-ins, children and pictures, on Linux.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "system.h"

namespace maphost {

std::filesystem::path PathFromUtf8(const std::string &text) {
    return std::filesystem::path(text);
}

std::string Utf8(const std::filesystem::path &path) {
    return path.string();
}

std::optional<std::string> EnvironmentVariable(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string WriteToStandardOutput(const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) return std::strerror(EIO);
        done += static_cast<std::size_t>(n);
    }
    return "";
}

std::string CloseStandardOutputFile() {
    // Some file systems say only at close that what was written could not be kept.
    if (close(STDOUT_FILENO) != 0 && errno != EINTR) return std::strerror(errno);
    return "";
}

void WriteToStandardError(const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

int AvailableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool IsExecutableFile(const std::filesystem::path &file) {
    return access(file.c_str(), X_OK) == 0;
}

}  // namespace maphost
