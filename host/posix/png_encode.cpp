// PNG encoding with libpng, the system's library where it has one.
#include "png_encode.h"

#include <png.h>

namespace maphost {
namespace {

struct Encoding {
    const WriteBytes *write;
    std::string why;  // the first failure
};

// libpng's reports go here, not to standard error: the failure is said once, by maphost, with
// the reason the write gave.
void OnError(png_structp png, png_const_charp message) {
    auto *encoding = static_cast<Encoding *>(png_get_error_ptr(png));
    if (encoding->why.empty()) encoding->why = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Hands the bytes on; false, with the reason kept, when they cannot be written. Its strings are
// gone before the caller's png_error jumps out of libpng.
bool HandOn(Encoding &encoding, const std::uint8_t *bytes, std::size_t size) {
    try {
        std::string why = (*encoding.write)(bytes, size);
        if (why.empty()) return true;
        if (encoding.why.empty()) encoding.why = std::move(why);
    } catch (...) {
        if (encoding.why.empty()) encoding.why = "the bytes could not be handed on";
    }
    return false;
}

void OnWrite(png_structp png, png_bytep bytes, png_size_t size) {
    if (!HandOn(*static_cast<Encoding *>(png_get_io_ptr(png)), bytes, size))
        png_error(png, "write failed");
}

void OnFlush(png_structp) {}

// The libpng calls, in a frame of their own that holds nothing with a destructor: libpng
// reports errors by longjmp.
bool Encode(const Image &image, Encoding &encoding, const RowsEncoded &rows_encoded) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &encoding, OnWrite, OnFlush);
    if (static_cast<std::size_t>(image.width) * image.height >= kLargePixels) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.row(y));
        if (rows_encoded) rows_encoded(y + 1);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string EncodePng(const Image &image, const WriteBytes &write,
                      const RowsEncoded &rows_encoded) {
    Encoding encoding{&write, ""};
    if (!Encode(image, encoding, rows_encoded) && encoding.why.empty())
        encoding.why = "PNG encoding failed";
    return encoding.why;
}

}  // namespace maphost
