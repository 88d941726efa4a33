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

}  // namespace

bool IsPngName(const std::string &name) {
    return name == "-" ||
           (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 && name.back() != '/');
}

PngOutput::PngOutput(const std::string &target) : target_(target) {
    if (target == "-") {
        fd_ = 1;
        return;
    }
    const std::filesystem::path path(target);
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw HostError("cannot write " + target + ": it is a folder");
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string hidden = ".";
    hidden.append(path.filename().string()).append(".XXXXXX");
    std::string pattern = (folder / hidden).string();
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw HostError("cannot write " + target + ": " + std::strerror(errno));
    temporary_ = pattern;
    WatchPending(temporary_);
}

PngOutput::~PngOutput() {
    if (temporary_.empty()) return;
    ForgetPending();
    unlink(temporary_.c_str());
    close(fd_);
}

void PngOutput::Commit(const Image &image) {
    const int fd = to_standard_output() ? dup(1) : dup(fd_);
    std::FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) throw HostError("cannot write " + target_ + ": " + std::strerror(errno));
    try {
        Encode(image, file, target_);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    if (std::fclose(file) != 0)
        throw HostError("cannot write " + target_ + ": " + std::strerror(errno));
    if (to_standard_output()) return;
    // The image takes the mode a new file would have had, not mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        throw HostError("cannot write " + target_ + ": " + std::strerror(errno));
    ForgetPending();
    close(fd_);
    temporary_.clear();
}

}  // namespace maphost
