// RGBA images written as PNG files, whole or not at all.
#ifndef DOZIDADAD_HOST_PNG_FILE_H
#define DOZIDADAD_HOST_PNG_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace maphost {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel

    Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
    std::uint8_t *pixel(int x, int y) {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// Where a PNG goes: "-" is standard output; any other name must end in ".png" and is written
// under a temporary name beside it, renamed into place once complete. The temporary file is
// made when the object is, so a target that cannot be written is refused before any work; it
// is removed if the object goes without Commit, and also when SIGINT, SIGTERM or SIGHUP end
// the program meanwhile.
class PngOutput {
  public:
    explicit PngOutput(const std::string &target);  // throws HostError
    ~PngOutput();
    PngOutput(const PngOutput &) = delete;
    PngOutput &operator=(const PngOutput &) = delete;

    bool to_standard_output() const { return fd_ == 1; }
    // Encodes the image and puts it in place; throws HostError.
    void Commit(const Image &image);

  private:
    std::string target_, temporary_;
    int fd_ = -1;
};

// True if the name may be given to PngOutput: "-" or a name ending in ".png".
bool IsPngName(const std::string &name);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_PNG_FILE_H
