// An RGBA picture in memory.
#ifndef DOZIDADAD_HOST_IMAGE_H
#define DOZIDADAD_HOST_IMAGE_H

#include <cstddef>
#include <cstdint>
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
    const std::uint8_t *row(int y) const { return &rgba[static_cast<std::size_t>(y) * width * 4]; }
};

}  // namespace maphost

#endif  // DOZIDADAD_HOST_IMAGE_H
