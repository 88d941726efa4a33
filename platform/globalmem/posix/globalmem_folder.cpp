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
// The system's runtime folders, one per uid (/run/user/<uid>, made by the login manager).
constexpr const char *kSystemRuntimeParent = "/run/user";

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

// Where a folder is made: in `parent`, under the name `leaf`.
struct Place {
    std::string parent;
    std::string leaf;
    bool shared_parent = false;  // the fallback, where everybody may create names first
};

// A folder whose chain up to the root another user than `uid` could change, and how.
struct Exposure {
    int levels_up = -1;  // -1: none; 0: the folder itself; 1: its parent; ...
    int error = 0;       // the walk itself failed
    const char *why = nullptr;
};

// Checks the directory open as `fd` and every one above it: each must belong to root or to
// `uid`, and must not be writable by others unless it is sticky. Anyone who may write a folder
// may rename what it holds, and so move a block folder aside while processes look it up by its
// path; a sticky folder lets only its owner and a name's owner rename that name.
Exposure FindExposure(int fd, uid_t uid) {
#ifdef O_PATH
    constexpr int kLookOnly = O_PATH;
#else
    constexpr int kLookOnly = O_RDONLY;
#endif
    int here = openat(fd, ".", kLookOnly | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return {-1, errno, nullptr};
    for (int level = 0;; ++level) {
        struct stat st {};
        struct stat above {};
        const int up = openat(here, "..", kLookOnly | O_DIRECTORY | O_CLOEXEC);
        Exposure found;
        if (up < 0 || fstat(here, &st) != 0 || fstat(up, &above) != 0)
            found.error = errno;
        else if (st.st_uid != 0 && st.st_uid != uid)
            found = {level, 0, "belongs to another user"};
        else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
            found = {level, 0, "is writable by other users"};
        close(here);
        here = up;
        const bool at_root = above.st_dev == st.st_dev && above.st_ino == st.st_ino;
        if (found.levels_up >= 0 || found.error != 0 || at_root) {
            if (here >= 0) close(here);
            return found;
        }
    }
}

// `path` with its last `levels` names taken off, as the folder's real path has them.
std::string Ancestor(const std::string &path, int levels) {
    char *real = realpath(path.c_str(), nullptr);
    std::string result = real != nullptr ? real : path;
    std::free(real);
    for (int i = 0; i < levels && result.size() > 1; ++i) {
        const auto slash = result.find_last_of('/');
        result.erase(slash == 0 ? 1 : slash);
    }
    return result;
}

// Whether /run/user/<uid> is there and is the user's own: a directory (not a link) of the
// user that nobody else may write, with nothing above it that another user could change.
bool SystemRuntimeIsOwn(const std::string &folder, uid_t uid) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool own = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
               (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (own) {
        const Exposure exposed = FindExposure(fd, uid);
        own = exposed.levels_up < 0 && exposed.error == 0;
    }
    close(fd);
    return own;
}

// The folder's place, chosen from the user wherever the system says where the user's runtime
// folder is, so that every process of the user meets there whatever its environment; otherwise
// XDG_RUNTIME_DIR, otherwise the fallback on /dev/shm.
Place ChoosePlace(const char *xdg_runtime_dir, uid_t uid) {
    const std::string system = std::string(kSystemRuntimeParent) + "/" + std::to_string(uid);
    if (SystemRuntimeIsOwn(system, uid)) return {system, "dozidadad"};
    if (const char *runtime = RuntimeDir(xdg_runtime_dir)) return {runtime, "dozidadad"};
    return {kFallbackParent, "dozidadad-" + std::to_string(uid), true};
}

struct Opened {
    int fd = -1;
    int error = 0;
    std::string why;  // what is wrong, to follow the folder's path
};

// The folder is there but is not one to trust.
Opened Refused(int error, const std::string &what) {
    return {-1, error, " " + what};
}
// The folder could not be made or opened.
Opened Failed(int error) {
    return {-1, error, std::string(": ").append(std::strerror(error))};
}

// Opens `leaf` in `parent`, making it first if it is missing, and checks it and what is above.
Opened OpenFolder(const std::string &parent, const std::string &leaf) {
    const int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd < 0) return Failed(errno);
    Opened result;
    const Exposure exposed = FindExposure(parent_fd, geteuid());
    if (exposed.error != 0) {
        result = Failed(exposed.error);
    } else if (exposed.levels_up >= 0) {
        result = Refused(EPERM, "can be moved aside by another user: " +
                                    Ancestor(parent, exposed.levels_up) + " " + exposed.why);
    } else if (mkdirat(parent_fd, leaf.c_str(), 0700) != 0 && errno != EEXIST) {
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
    const Place place = ChoosePlace(xdg_runtime_dir, uid);
    return place.parent + "/" + place.leaf;
}

int FolderFd() {
    const int known = g_fd.load(std::memory_order_acquire);
    if (known >= 0) return known;
    std::lock_guard lock(g_mutex);
    if (const int fd = g_fd.load(std::memory_order_relaxed); fd >= 0) return fd;
    const Place place = ChoosePlace(g_runtime_at_load.c_str(), geteuid());
    g_path = place.parent + "/" + place.leaf;
    const Opened opened = OpenFolder(place.parent, place.leaf);
    if (opened.fd < 0) {
        // The path may come from XDG_RUNTIME_DIR: shown quoted if it holds what a line cannot.
        g_problem = dz::Quoted(g_path, dz::Quote::kIfNeeded) + opened.why;
        // The fallback sits where everybody may create names first.
        if (place.shared_parent &&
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
