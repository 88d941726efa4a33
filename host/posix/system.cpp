// maphost's system calls outside plug-ins, children and pictures, on Linux.
#include "system.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "write_all.h"

namespace maphost {

std::string WriteToStandardOutput(const std::string &text) {
    return WriteAll(STDOUT_FILENO, text.data(), text.size());
}

std::string CloseStandardOutputFile() {
    // Some file systems say only at close that what was written could not be kept.
    if (close(STDOUT_FILENO) != 0 && errno != EINTR) return std::strerror(errno);
    return "";
}

void WriteToStandardError(const std::string &text) {
    WriteAll(STDERR_FILENO, text.data(), text.size());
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

}  // namespace maphost
