#include "process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace maphost {
namespace {

struct ProcessEntry {
    pid_t parent = 0;
    int threads = 0;
    std::uint64_t resident_pages = 0;
};

// The fields of /proc/<pid>/stat after the command's closing parenthesis (which the command
// itself may contain): state, parent, ..., threads (the 18th after it), ..., resident pages
// (the 22nd). False for a zombie or an unreadable entry.
bool ReadStat(const char *pid, ProcessEntry &entry) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[1024];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    const char *at = std::strrchr(text, ')');
    if (at == nullptr || at[1] != ' ') return false;
    at += 2;
    if (*at == 'Z' || *at == 'X') return false;
    for (int field = 1; field <= 22 && *at != '\0'; ++field) {
        while (*at != ' ' && *at != '\0') ++at;
        while (*at == ' ') ++at;
        if (field == 1) entry.parent = static_cast<pid_t>(std::strtol(at, nullptr, 10));
        if (field == 17) entry.threads = static_cast<int>(std::strtol(at, nullptr, 10));
        if (field == 21) entry.resident_pages = std::strtoull(at, nullptr, 10);
    }
    return true;
}

}  // namespace

TreeUse DescendantsOf(pid_t root) {
    TreeUse use;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return use;
    std::unordered_map<pid_t, ProcessEntry> processes;
    while (const dirent *entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        ProcessEntry process;
        if (ReadStat(entry->d_name, process))
            processes.emplace(static_cast<pid_t>(std::atoi(entry->d_name)), process);
    }
    closedir(proc);
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    for (const auto &[pid, process] : processes) {
        // Up the parent links to `root` or to the top; a cycle (pids reused while /proc was
        // read) ends after as many steps as there are processes.
        bool below = false;
        pid_t at = process.parent;
        for (std::size_t steps = 0; at > 0 && steps <= processes.size(); ++steps) {
            if (at == root) {
                below = true;
                break;
            }
            const auto up = processes.find(at);
            if (up == processes.end()) break;
            at = up->second.parent;
        }
        if (!below || pid == root) continue;
        ++use.processes;
        use.tasks += process.threads > 0 ? process.threads : 1;
        use.resident += process.resident_pages * page;
    }
    return use;
}

}  // namespace maphost
