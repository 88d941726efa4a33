// Finding, making and checking the block folder; names inside it.
#include "globalmem_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "quoted_text.h"

namespace dz::globalmem {
namespace {

constexpr const char *kFallbackParent = "/dev/shm";

// XDG_RUNTIME_DIR as it was when the layer was loaded (before main, in a program): a program
// that later gives its toolkit a runtime folder of its own still meets its host's blocks.
const std::string g_runtime_at_load = [] {
    const char *set = std::getenv("XDG_RUNTIME_DIR");
    return std::string(set != nullptr ? set : "");
}();

std::mutex g_mutex;
std::atomic<int> g_fd{-1};
std::string g_path;     // under g_mutex
std::string g_problem;  // under g_mutex; empty once the folder is open

// An absolute XDG_RUNTIME_DIR, or nullptr: a relative one is not a place to trust.
const char *RuntimeDir(const char *xdg_runtime_dir) {
    return xdg_runtime_dir != nullptr && xdg_runtime_dir[0] == '/' ? xdg_runtime_dir : nullptr;
}

struct Opened {
    int fd = -1;
    int error = 0;
    std::string why;  // what is wrong, to follow the folder's path
};

// The folder is there but is not one to trust.
Opened Refused(int error, const char *what) {
    return {-1, error, std::string(" ").append(what)};
}
// The folder could not be made or opened.
Opened Failed(int error) {
    return {-1, error, std::string(": ").append(std::strerror(error))};
}

// Opens `leaf` in `parent`, making it first if it is missing, and checks it.
Opened OpenFolder(const std::string &parent, const std::string &leaf) {
    const int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0) return Failed(errno);
    Opened result;
    if (mkdirat(parent_fd, leaf.c_str(), 0700) != 0 && errno != EEXIST) {
        result = Failed(errno);
    } else {
        // O_DIRECTORY before anything is opened: a FIFO or a device under the name is refused
        // with ENOTDIR without being opened, and O_NONBLOCK besides.
        const int fd = openat(parent_fd, leaf.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fd < 0) {
            const int error = errno;
            // O_NOFOLLOW | O_DIRECTORY on a link answers ELOOP or ENOTDIR, as the kernel checks.
            struct stat link {};
            if (error == ELOOP ||
                (fstatat(parent_fd, leaf.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(link.st_mode)))
                result = Refused(ELOOP, "is a symbolic link");
            else if (error == ENOTDIR)
                result = Refused(ENOTDIR, "is not a folder");
            else
                result = Failed(error);
        } else if (fstat(fd, &st) != 0) {
            result = Failed(errno);
            close(fd);
        } else if (!S_ISDIR(st.st_mode)) {
            result = Refused(ENOTDIR, "is not a folder");
            close(fd);
        } else if (st.st_uid != geteuid()) {
            result = Refused(EPERM, "belongs to another user");
            close(fd);
        } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            result = Refused(EPERM, "is writable by other users");
            close(fd);
        } else {
            result.fd = AboveStandardStreams(fd);
            if (result.fd < 0) result = Failed(errno);
        }
    }
    close(parent_fd);
    return result;
}

}  // namespace

std::string FolderPathFor(const char *xdg_runtime_dir, uid_t uid) {
    if (const char *runtime = RuntimeDir(xdg_runtime_dir))
        return std::string(runtime).append("/dozidadad");
    return std::string(kFallbackParent).append("/dozidadad-").append(std::to_string(uid));
}

int FolderFd() {
    const int known = g_fd.load(std::memory_order_acquire);
    if (known >= 0) return known;
    std::lock_guard lock(g_mutex);
    if (const int fd = g_fd.load(std::memory_order_relaxed); fd >= 0) return fd;
    const char *runtime = RuntimeDir(g_runtime_at_load.c_str());
    const std::string parent = runtime != nullptr ? runtime : kFallbackParent;
    const std::string leaf =
        runtime != nullptr ? "dozidadad" : "dozidadad-" + std::to_string(geteuid());
    g_path = parent + "/" + leaf;
    const Opened opened = OpenFolder(parent, leaf);
    if (opened.fd < 0) {
        // The path comes from XDG_RUNTIME_DIR: shown quoted if it holds what a line cannot.
        g_problem = dz::Quoted(g_path, dz::Quote::kIfNeeded) + opened.why;
        // Without XDG_RUNTIME_DIR the folder sits where everybody may create names first.
        if (runtime == nullptr &&
            (opened.error == EPERM || opened.error == ELOOP || opened.error == ENOTDIR))
            g_problem += "; set XDG_RUNTIME_DIR";
        errno = opened.error;
        return -1;
    }
    g_problem.clear();
    g_fd.store(opened.fd, std::memory_order_release);
    return opened.fd;
}

std::string FolderPath() {
    FolderFd();
    std::lock_guard lock(g_mutex);
    return g_path;
}

std::string FolderProblem() {
    const int error = errno;
    FolderFd();
    std::lock_guard lock(g_mutex);
    std::string problem = g_problem;
    errno = error;
    return problem;
}

int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

int OpenInFolder(const std::string &name, int flags, mode_t mode) {
    const int folder = FolderFd();
    if (folder < 0) return -1;
    return AboveStandardStreams(
        openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
}

bool UnlinkInFolder(const std::string &name) {
    const int folder = FolderFd();
    return folder >= 0 && unlinkat(folder, name.c_str(), 0) == 0;
}

bool NameNamesFile(const std::string &name, int fd) {
    const int folder = FolderFd();
    struct stat by_fd {
    }, by_name{};
    return folder >= 0 && fstat(fd, &by_fd) == 0 &&
           fstatat(folder, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
           by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

}  // namespace dz::globalmem
