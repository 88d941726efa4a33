// What PngOutput does the same on every system: the refusals, the links followed, the picture
// encoded and put in place. The system calls are each system's (posix/png_output.cpp,
// win32/png_output.cpp).
#include "png_output.h"

#include "buffered_writer.h"
#include "host_error.h"
#include "png_output_steps.h"
#include "system.h"

namespace maphost {

void CannotWrite(const std::string &target, const std::string &why) {
    throw HostError("cannot write " + Shown(target) + ": " + why);
}

std::filesystem::path FollowLinks(const std::string &target) {
    std::filesystem::path path = PathFromUtf8(target);
    for (int hops = 0;; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
        if (hops == 40) CannotWrite(target, TooManyLinks());
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) CannotWrite(target, error.message());
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
}

void PngOutput::Refuse(const std::string &why) const {
    CannotWrite(target_ == "-" ? "the picture to standard output" : target_, why);
}

void PngOutput::Commit(const Image &image, const RowsEncoded &rows_encoded) {
    BufferedWriter writer(
        [this](const std::uint8_t *bytes, std::size_t size) { return WriteOut(bytes, size); });
    std::string why = EncodePng(
        image,
        [&](const std::uint8_t *bytes, std::size_t size) { return writer.Write(bytes, size); },
        rows_encoded);
    if (why.empty()) why = writer.Flush();
    if (!why.empty()) Refuse(why);
    if (kind_ == Kind::kDirect) CloseFile();
    if (kind_ != Kind::kReplace) return;
    // A temporary file that cannot be put in place goes with the object.
    if (std::string failed = PutInPlace(); !failed.empty()) Refuse(failed);
    EndTemporary();
    temporary_.clear();
}

}  // namespace maphost
