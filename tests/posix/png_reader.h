// Reading PNG files back for the tests, with libpng.
#ifndef DOZIDADAD_TESTS_PNG_READER_H
#define DOZIDADAD_TESTS_PNG_READER_H

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t *at(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// Any PNG, converted to 8-bit RGBA; an empty image when the file is not a readable PNG.
inline RgbaImage ReadPng(const std::string &path) {
    RgbaImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGBA;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        image.rgba.clear();
        return image;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    return image;
}

}  // namespace testing_support

#endif  // DOZIDADAD_TESTS_PNG_READER_H
