// RGBA images written as PNG files.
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

// Throws HostError when the file cannot be written.
void WritePng(const Image &image, const std::string &path);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_PNG_FILE_H
