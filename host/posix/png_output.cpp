// Where a PNG goes on Linux: standard output, a FIFO or character device, or a file replaced
// whole (png_output.h); the system's half of PngOutput.
#include "png_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "png_output_steps.h"
#include "write_all.h"

namespace maphost {
namespace {

// The temporary file a signal handler removes; one output at a time has one.
char g_pending[4096];
std::atomic<bool> g_pending_set{false};

void RemovePendingAndDie(int signal_number) {
    if (g_pending_set.load()) unlink(g_pending);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void WatchPending(const std::string &path) {
    if (path.size() >= sizeof g_pending) return;
    std::memcpy(g_pending, path.c_str(), path.size() + 1);
    g_pending_set.store(true);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, RemovePendingAndDie);
}

void ForgetPending() {
    g_pending_set.store(false);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
}

// Written as they are, never replaced: a FIFO or a character device.
bool IsWrittenDirectly(mode_t mode) {
    return S_ISFIFO(mode) || S_ISCHR(mode);
}

// The FIFO or device `target`, opened for writing as it is; a FIFO's open waits for a reader,
// as a shell's > does. `shared_with_output` tells whether it is the file standard output is.
int OpenDirect(const std::string &target, bool &shared_with_output) {
    const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) CannotWrite(target, std::strerror(errno));
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !IsWrittenDirectly(opened.st_mode)) {
        close(fd);
        CannotWrite(target, "it was replaced while it was opened");
    }
    if (isatty(fd)) {
        close(fd);
        CannotWrite(target, "it is a terminal");
    }
    // /dev/stdout and its like are standard output, which then carries nothing else.
    struct stat out {};
    shared_with_output = fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == opened.st_dev &&
                         out.st_ino == opened.st_ino;
    return fd;
}

// A new file beside `place`, hidden, watched by the signal handler from the moment it exists;
// its name in `temporary`.
int OpenTemporary(const std::string &target, const std::filesystem::path &place,
                  std::string &temporary) {
    const std::filesystem::path folder = place.has_parent_path() ? place.parent_path() : ".";
    std::string hidden = ".";
    hidden.append(place.filename().string()).append(".XXXXXX");
    std::string pattern = (folder / hidden).string();
    // A signal between the file's making and the handler's learning its name would leave the
    // file behind: the signals that remove it wait until then.
    sigset_t held, previous;
    sigemptyset(&held);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    const int error = errno;
    if (fd >= 0) {
        temporary = pattern;
        WatchPending(temporary);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) CannotWrite(target, std::strerror(error));
    return fd;
}

}  // namespace

std::string TooManyLinks() {
    return std::strerror(ELOOP);
}

bool IsPngName(const std::string &name) {
    if (name == "-" || (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0))
        return true;
    struct stat status {};
    return stat(name.c_str(), &status) == 0 && IsWrittenDirectly(status.st_mode);
}

PngOutput::PngOutput(const std::string &target) : target_(target) {
    if (target == "-") {
        UseStandardOutput();
        return;
    }
    // What the target is, as open() would find it: stat follows every link, also the kernel's
    // own (/dev/stdout, /proc/self/fd/N), whose text names no file.
    struct stat status {};
    const bool exists = stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) CannotWrite(target, std::strerror(errno));
    if (exists && S_ISDIR(status.st_mode)) CannotWrite(target, "it is a folder");
    if (exists && IsWrittenDirectly(status.st_mode)) {
        file_ = OpenDirect(target, shared_with_output_);
        kind_ = Kind::kDirect;
        return;
    }
    if (exists && !S_ISREG(status.st_mode))
        CannotWrite(target, "it is not a regular file, a FIFO or a character device");
    // A regular file, or none yet: replaced where its links end.
    const std::filesystem::path place = FollowLinks(target);
    place_ = place.string();
    struct stat found {};
    if (exists && (stat(place_.c_str(), &found) != 0 || found.st_dev != status.st_dev ||
                   found.st_ino != status.st_ino))
        CannotWrite(target, "its links lead to no file that can be replaced");
    kind_ = Kind::kReplace;
    file_ = OpenTemporary(target, place, temporary_);
}

PngOutput::~PngOutput() {
    if (kind_ == Kind::kDirect && file_ >= 0) close(static_cast<int>(file_));
    if (kind_ != Kind::kReplace || temporary_.empty()) return;
    // Removed before the handler forgets it, so that no signal finds it unwatched.
    unlink(temporary_.c_str());
    ForgetPending();
    close(static_cast<int>(file_));
}

void PngOutput::UseStandardOutput() {
    // A standard output that was closed at start is /dev/null open for reading (main sees
    // to that): the picture would go nowhere, or into a file that took descriptor 1.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) Refuse("it is closed");
    if (isatty(STDOUT_FILENO)) Refuse(kTerminal);
    kind_ = Kind::kStandardOutput;
    file_ = STDOUT_FILENO;
}

std::string PngOutput::WriteOut(const std::uint8_t *bytes, std::size_t size) const {
    return WriteAll(static_cast<int>(file_), bytes, size);
}

void PngOutput::CloseFile() {
    close(static_cast<int>(file_));
    file_ = -1;
}

std::string PngOutput::PutInPlace() {
    // The image takes the mode a new file would have had, not mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(static_cast<int>(file_), 0666 & ~mask);
    if (rename(temporary_.c_str(), place_.c_str()) != 0) return std::strerror(errno);
    return "";
}

void PngOutput::EndTemporary() {
    ForgetPending();
    close(static_cast<int>(file_));
}

}  // namespace maphost
