/*
 * Finds the process's own cgroup for the memory and pids controllers, makes a child group there
 * and writes the bounds into its control files. The constructor parses /proc/self/mountinfo and
 * /proc/self/cgroup, tries a v1 hierarchy first and cgroup v2 second, and records a folder for a
 * controller only when its bound was written. The queries read that folder's counters, and an
 * empty folder name makes them answer 0 or false. Every folder made is also remembered, bounded or
 * not, so that the destructor can remove it.
 */
#include "cgroup_bound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "sandbox.h"

namespace maphost {
namespace {

// One line of /proc/self/mountinfo that mounts a cgroup hierarchy.
struct Hierarchy {
    std::string mount_point, root;
    bool v2 = false;
    std::vector<std::string> options;  // v1: the controllers it holds
};

// Empty text gives no parts at all, not one empty part; OwnGroupFolder tells the v2 line by that.
std::vector<std::string> Split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

std::vector<Hierarchy> Hierarchies() {
    std::vector<Hierarchy> found;
    std::ifstream mountinfo("/proc/self/mountinfo");
    for (std::string line; std::getline(mountinfo, line);) {
        // The number of optional fields before " - " varies, so the line is cut there and each
        // half is counted from its own start: the root and the mount point are fields 3 and 4 of
        // the head, the type and the options fields 0 and 2 of the tail.
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        const std::vector<std::string> head = Split(line.substr(0, dash), ' ');
        const std::vector<std::string> tail = Split(line.substr(dash + 3), ' ');
        if (head.size() < 5 || tail.size() < 3) continue;
        if (tail[0] != "cgroup" && tail[0] != "cgroup2") continue;
        Hierarchy h{head[4], head[3], tail[0] == "cgroup2", Split(tail[2], ',')};
        found.push_back(h);
    }
    return found;
}

// maphost's own group in the hierarchy that holds `controller` (v1), or in cgroup v2
// (`controller` empty): its folder, or "".
std::string OwnGroupFolder(const std::vector<Hierarchy> &hierarchies,
                           const std::string &controller) {
    std::ifstream cgroup("/proc/self/cgroup");
    for (std::string line; std::getline(cgroup, line);) {
        // A v1 line reads like "5:memory:/user", the v2 line like "0::/user": number 0 and no
        // controller names.
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::vector<std::string> names =
            Split(line.substr(first + 1, second - first - 1), ',');
        const bool v2 = line.compare(0, first, "0") == 0 && names.empty();
        if (controller.empty() != v2) continue;
        if (!v2 && std::find(names.begin(), names.end(), controller) == names.end()) continue;
        // With the hierarchy mounted from "/box", the path "/box/a" becomes "/a" below the mount
        // point, and "/box" itself becomes "", the mount point.
        std::string path = line.substr(second + 1);
        for (const Hierarchy &h : hierarchies) {
            if (h.v2 != v2) continue;
            if (!v2 && std::find(h.options.begin(), h.options.end(), controller) == h.options.end())
                continue;
            // The hierarchy may be mounted from a folder below its root (a container's).
            if (h.root != "/" && path.rfind(h.root, 0) == 0) path = path.substr(h.root.size());
            return h.mount_point + (path == "/" ? "" : path);
        }
    }
    return "";
}

// Opened without O_CREAT, so an absent control file is a plain false. The value goes in one write,
// since the kernel takes each write as a whole setting.
bool WriteText(const std::string &path, const std::string &text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

std::string ReadText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file that cannot be read, or a text such as "max", gives 0.
std::uint64_t ReadNumber(const std::string &path) {
    return std::strtoull(ReadText(path).c_str(), nullptr, 10);
}

// A counter of a flat keyed file ("max 3\noom_kill 1\n").
std::uint64_t Counter(const std::string &path, const std::string &key) {
    // Whole names are compared, so "oom_kill" does not match the line "oom_kill_disable 0". A
    // missing file or key counts as 0.
    std::istringstream in(ReadText(path));
    std::string name;
    std::uint64_t value = 0;
    while (in >> name >> value)
        if (name == key) return value;
    return 0;
}

// Tells apart the groups of one process, while the pid in the name tells processes apart; atomic,
// so bounds made on several threads get different names.
std::atomic<unsigned> g_serial{0};

}  // namespace

CgroupBound::CgroupBound(std::uint64_t memory_bytes, int tasks) {
    const std::vector<Hierarchy> hierarchies = Hierarchies();
    const std::string leaf =
        "/maphost-check-" + std::to_string(getpid()) + "-" + std::to_string(g_serial++);
    // Both controllers may live in one hierarchy, and then the second call must find the folder
    // the first one made: mkdir would fail on it and the controller would go unbounded.
    const auto make = [&](const std::string &own) -> std::string {
        if (own.empty()) return "";
        const std::string dir = own + leaf;
        if (std::find(made_.begin(), made_.end(), dir) != made_.end()) return dir;
        if (mkdir(dir.c_str(), 0755) != 0) return "";
        made_.push_back(dir);
        return dir;
    };
    const std::string v2_own = OwnGroupFolder(hierarchies, "");
    const auto v2_has = [&](const std::string &dir, const std::string &controller) {
        // The new group's own list is read, as it holds just the controllers its parent passes on.
        // The file ends in a newline, which would otherwise stick to the last name.
        const std::vector<std::string> names = Split(ReadText(dir + "/cgroup.controllers"), ' ');
        for (std::string name : names) {
            while (!name.empty() && name.back() == '\n') name.pop_back();
            if (name == controller) return true;
        }
        return false;
    };
    for (const std::string controller : {"memory", "pids"}) {
        std::string dir = make(OwnGroupFolder(hierarchies, controller));
        bool v2 = false;
        if (dir.empty()) {
            // The v2 group has to exist before its controllers can be read. If the controller is
            // not among them, the folder stays in made_ and is removed with the others.
            const std::string v2_dir = make(v2_own);
            if (!v2_dir.empty() && v2_has(v2_dir, controller)) dir = v2_dir, v2 = true;
        }
        if (dir.empty()) continue;
        bool set = false;
        if (controller == std::string("memory")) {
            const std::string bytes = std::to_string(memory_bytes);
            // Only this write decides whether memory counts as bounded; the results of the swap
            // and oom.group writes are ignored. In v1 it must come before memsw, which the kernel
            // does not let fall below the memory limit.
            set = WriteText(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"), bytes);
            // No swap beyond it either; absent where the system has no swap accounting.
            if (v2)
                WriteText(dir + "/memory.swap.max", "0"), WriteText(dir + "/memory.oom.group", "1");
            else
                WriteText(dir + "/memory.memsw.limit_in_bytes", bytes);
            if (set) memory_dir_ = dir, memory_v2_ = v2;
        } else {
            set = WriteText(dir + "/pids.max", std::to_string(tasks));
            if (set) pids_dir_ = dir, pids_v2_ = v2;
        }
        // One group that bounds both controllers is listed once, so a child joins it once.
        if (set) {
            const std::string procs = dir + "/cgroup.procs";
            if (std::find(join_files_.begin(), join_files_.end(), procs) == join_files_.end())
                join_files_.push_back(procs);
        }
    }
}

CgroupBound::~CgroupBound() {
    // The last processes may still be leaving the group just after they were waited for.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        // rmdir removes a cgroup with its control files still in it, but answers EBUSY while a
        // process remains. Each folder gets its own time limit; any other error, or the limit,
        // ends the attempts and leaves the folder.
        const auto give_up = std::chrono::steady_clock::now() + child_protocol::kReapBound;
        while (rmdir(it->c_str()) != 0 && errno == EBUSY &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::uint64_t CgroupBound::Memory() const {
    if (memory_dir_.empty()) return 0;
    return ReadNumber(memory_dir_ + (memory_v2_ ? "/memory.current" : "/memory.usage_in_bytes"));
}

bool CgroupBound::MemoryBoundReached() const {
    if (memory_dir_.empty()) return false;
    // Either sign is enough: an attempt to go over the limit (max in v2, failcnt in v1) or a
    // process killed for memory.
    if (memory_v2_) {
        const std::string events = memory_dir_ + "/memory.events";
        return Counter(events, "max") > 0 || Counter(events, "oom_kill") > 0;
    }
    return ReadNumber(memory_dir_ + "/memory.failcnt") > 0 ||
           Counter(memory_dir_ + "/memory.oom_control", "oom_kill") > 0;
}

int CgroupBound::Tasks() const {
    if (pids_dir_.empty()) return 0;
    return static_cast<int>(ReadNumber(pids_dir_ + "/pids.current"));
}

// The "max" line of pids.events counts the forks refused at the limit, so it still tells after the
// tasks have gone.
bool CgroupBound::TaskBoundReached() const {
    return !pids_dir_.empty() && Counter(pids_dir_ + "/pids.events", "max") > 0;
}

}  // namespace maphost
