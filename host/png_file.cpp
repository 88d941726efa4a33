#include "png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "plugin.h"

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

// Large images are encoded for speed: zlib's fastest level and the Up filter write a 4096 x
// 4096 sphere about five times faster than the defaults, for a file about 1.7 times larger.
constexpr std::size_t kLargePixels = 1u << 20;

void Encode(const Image &image, std::FILE *file, const std::string &name) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by longjmp; nothing with a destructor lives in this frame.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw HostError("cannot write " + name + ": PNG encoding failed");
    }
    png_init_io(png, file);
    if (static_cast<std::size_t>(image.width) * image.height >= kLargePixels) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

// Written as they are, never replaced: a FIFO or a character device.
bool IsWrittenDirectly(mode_t mode) {
    return S_ISFIFO(mode) || S_ISCHR(mode);
}

// The target with the symbolic links of its last component followed, as open() follows them;
// a relative link is taken from the link's folder. The file need not exist.
std::filesystem::path FollowLinks(const std::string &target) {
    std::filesystem::path path(target);
    for (int hops = 0;; ++hops) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        if (hops == 40) throw HostError("cannot write " + target + ": " + std::strerror(ELOOP));
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) throw HostError("cannot write " + target + ": " + error.message());
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
}

[[noreturn]] void CannotWrite(const std::string &target, const std::string &why) {
    throw HostError("cannot write " + target + ": " + why);
}

}  // namespace

bool IsPngName(const std::string &name) {
    if (name == "-" || (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0))
        return true;
    struct stat status {};
    return stat(name.c_str(), &status) == 0 && IsWrittenDirectly(status.st_mode);
}

PngOutput::PngOutput(const std::string &target) : target_(target) {
    if (target == "-") {
        // A standard output that was closed at start is /dev/null open for reading (main sees
        // to that): the picture would go nowhere, or into a file that took descriptor 1.
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            throw HostError("cannot write the picture to standard output: it is closed");
        kind_ = Kind::kStandardOutput;
        fd_ = STDOUT_FILENO;
        return;
    }
    // What the target is, as open() would find it: stat follows every link, also the kernel's
    // own (/dev/stdout, /proc/self/fd/N), whose text names no file.
    struct stat status {};
    const bool exists = stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) CannotWrite(target, std::strerror(errno));
    if (exists && S_ISDIR(status.st_mode)) CannotWrite(target, "it is a folder");
    if (exists && IsWrittenDirectly(status.st_mode)) {
        // Opened for writing as it is; a FIFO's open waits for a reader, as a shell's > does.
        fd_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) CannotWrite(target, std::strerror(errno));
        struct stat opened {};
        if (fstat(fd_, &opened) != 0 || !IsWrittenDirectly(opened.st_mode)) {
            close(fd_);
            fd_ = -1;
            CannotWrite(target, "it was replaced while it was opened");
        }
        kind_ = Kind::kDirect;
        // /dev/stdout and its like are standard output, which then carries nothing else.
        struct stat out {};
        shared_with_output_ = fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == opened.st_dev &&
                              out.st_ino == opened.st_ino;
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
    const std::filesystem::path folder = place.has_parent_path() ? place.parent_path() : ".";
    std::string hidden = ".";
    hidden.append(place.filename().string()).append(".XXXXXX");
    std::string pattern = (folder / hidden).string();
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) CannotWrite(target, std::strerror(errno));
    temporary_ = pattern;
    WatchPending(temporary_);
}

PngOutput::~PngOutput() {
    if (kind_ == Kind::kDirect && fd_ >= 0) close(fd_);
    if (kind_ != Kind::kReplace || temporary_.empty()) return;
    ForgetPending();
    unlink(temporary_.c_str());
    close(fd_);
}

void PngOutput::Commit(const Image &image) {
    const int fd = dup(fd_);
    std::FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) CannotWrite(target_, std::strerror(errno));
    try {
        Encode(image, file, target_);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    if (std::fclose(file) != 0) CannotWrite(target_, std::strerror(errno));
    if (kind_ == Kind::kDirect) {
        close(fd_);
        fd_ = -1;
    }
    if (kind_ != Kind::kReplace) return;
    // The image takes the mode a new file would have had, not mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    if (rename(temporary_.c_str(), place_.c_str()) != 0) CannotWrite(target_, std::strerror(errno));
    ForgetPending();
    close(fd_);
    temporary_.clear();
}

}  // namespace maphost
