#include "private_root.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace maphost {
namespace {

// Where the steps happen: a tmpfs on /tmp of the child's mount namespace becomes the root for
// a while, with the machine's root below it at /oldroot and the new root at /newroot.
constexpr const char *kBase = "/tmp";
constexpr const char *kNewRoot = "/newroot";
constexpr const char *kOldRoot = "/oldroot";

// The system's folders the dynamic loader and the libraries it loads may need; each one that is
// a link (a merged /usr) is made the same link.
constexpr const char *kSystemFolders[] = {"/usr",   "/bin",   "/sbin",  "/lib",
                                          "/lib64", "/lib32", "/libx32"};
constexpr const char *kSystemFiles[] = {"/etc/ld.so.cache"};
constexpr const char *kDevices[] = {"/dev/null", "/dev/zero", "/dev/urandom"};

struct Failure {
    std::string what;
};

[[noreturn]] void Fail(const std::string &step) {
    throw Failure{step + ": " + std::strerror(errno)};
}

// Each folder of `path` below the new root, made as a real folder with the mode of the
// machine's folder it stands for (a runtime folder stays 0700, as programs that use one check),
// 0755 where there is none; a link on the way is refused (nothing made here is to follow one
// into a bound folder).
void MakeFolders(const std::string &path) {
    std::string at = kNewRoot;
    for (std::size_t from = 1; from < path.size();) {
        std::size_t end = path.find('/', from);
        if (end == std::string::npos) end = path.size();
        at.push_back('/');
        at.append(path, from, end - from);
        from = end + 1;
        struct stat st {};
        if (lstat(at.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
            Fail("make " + path);
        }
        struct stat machine {};
        const std::string there = kOldRoot + at.substr(std::strlen(kNewRoot));
        const mode_t mode = stat(there.c_str(), &machine) == 0 && S_ISDIR(machine.st_mode)
                                ? machine.st_mode & 07777
                                : 0755;
        if (mkdir(at.c_str(), 0700) != 0 || chmod(at.c_str(), mode) != 0) Fail("make " + path);
    }
}

// A place below the new root to bind `path` on: a folder, or an empty file for a file.
std::string MountPoint(const std::string &path, bool file) {
    const std::size_t slash = path.rfind('/');
    if (slash > 0) MakeFolders(path.substr(0, slash));
    const std::string at = kNewRoot + path;
    struct stat st {};
    if (lstat(at.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) != !file || S_ISLNK(st.st_mode)) {
            errno = EEXIST;
            Fail("make " + path);
        }
        return at;
    }
    if (file) {
        const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) Fail("make " + path);
        close(fd);
    } else if (mkdir(at.c_str(), 0755) != 0) {
        Fail("make " + path);
    }
    return at;
}

// The flags a read-only remount must keep: a mount that came from the machine's namespace has
// them locked, and a remount that drops one is refused.
unsigned long KeptFlags(const std::string &at) {
    struct statvfs st {};
    if (statvfs(at.c_str(), &st) != 0) return 0;
    unsigned long flags = MS_NOSUID | MS_NODEV;
    if (st.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
    if (st.f_flag & ST_NOATIME) flags |= MS_NOATIME;
    if (st.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
    if (st.f_flag & ST_RELATIME) flags |= MS_RELATIME;
    if (!(st.f_flag & (ST_NOATIME | ST_RELATIME))) flags |= MS_STRICTATIME;
    return flags;
}

// Binds the machine's `path` (reached through the old root) at the same path, read-only at
// once unless `writable`: nothing made after it can write through it.
void Bind(const std::string &path, bool writable) {
    struct stat st {};
    if (stat((kOldRoot + path).c_str(), &st) != 0) Fail("bind " + path);
    const std::string at = MountPoint(path, !S_ISDIR(st.st_mode));
    if (mount((kOldRoot + path).c_str(), at.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        Fail("bind " + path);
    if (!writable && mount(nullptr, at.c_str(), nullptr,
                           MS_REMOUNT | MS_BIND | MS_RDONLY | KeptFlags(at), nullptr) != 0)
        Fail("make " + path + " read-only");
}

void PivotRoot(const char *new_root, const char *put_old) {
    if (syscall(SYS_pivot_root, new_root, put_old) != 0)
        Fail(std::string("pivot_root ") + new_root);
}

void Make(const RootPlan &plan) {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        Fail("make the mounts private");
    if (mount("tmpfs", kBase, "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
        Fail("mount a tmpfs on /tmp");
    if (chdir(kBase) != 0 || mkdir((kBase + std::string(kNewRoot)).c_str(), 0755) != 0 ||
        mkdir((kBase + std::string(kOldRoot)).c_str(), 0755) != 0)
        Fail("make the new root's folders");
    PivotRoot(kBase, (kBase + std::string(kOldRoot)).c_str());
    if (chdir("/") != 0) Fail("enter the base");
    if (mount("tmpfs", kNewRoot, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0)
        Fail("mount the new root");

    for (const char *folder : kSystemFolders) {
        struct stat st {};
        if (lstat((kOldRoot + std::string(folder)).c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n =
                readlink((kOldRoot + std::string(folder)).c_str(), target, sizeof target - 1);
            if (n <= 0) Fail(std::string("read the link ") + folder);
            target[n] = '\0';
            if (symlink(target, (kNewRoot + std::string(folder)).c_str()) != 0)
                Fail(std::string("make the link ") + folder);
        } else if (S_ISDIR(st.st_mode)) {
            Bind(folder, false);
        }
    }
    for (const char *file : kSystemFiles) {
        if (access((kOldRoot + std::string(file)).c_str(), F_OK) == 0) Bind(file, false);
    }
    for (const char *device : kDevices) Bind(device, true);
    const std::string tmp = MountPoint("/tmp", false);
    const std::string size = "size=" + std::to_string(kPrivateTmpBytes) + ",mode=1777";
    if (mount("tmpfs", tmp.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0)
        Fail("mount a private /tmp");
    // The kernel lets a user namespace mount a /proc only while a full one is in sight.
    const std::string proc = MountPoint("/proc", false);
    if (mount("proc", proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        Fail("mount /proc");
    for (const std::string &path : plan.read_only) Bind(path, false);
    for (const std::string &path : plan.writable) Bind(path, true);

    if (umount2(kOldRoot, MNT_DETACH) != 0) Fail("detach the machine's root");
    if (chdir(kNewRoot) != 0) Fail("enter the new root");
    // The new root over the base, which is then detached from under it.
    PivotRoot(".", ".");
    if (umount2(".", MNT_DETACH) != 0) Fail("detach the base");
    if (chdir("/") != 0) Fail("enter the new root");
    if (mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV,
              nullptr) != 0)
        Fail("make the new root read-only");
}

}  // namespace

std::string EnterPrivateRoot(const RootPlan &plan) {
    try {
        Make(plan);
    } catch (const Failure &failure) {
        return failure.what;
    }
    return "";
}

}  // namespace maphost
