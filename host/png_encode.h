// An RGBA picture encoded as PNG, its bytes handed on as they come.
#ifndef DOZIDADAD_HOST_PNG_ENCODE_H
#define DOZIDADAD_HOST_PNG_ENCODE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "image.h"

namespace maphost {

// Takes the next encoded bytes: "" once they are all written, or why they cannot be (one
// phrase, such as "No space left on device").
using WriteBytes = std::function<std::string(const std::uint8_t *bytes, std::size_t size)>;
// Told after each row is encoded, with the number of rows encoded so far.
using RowsEncoded = std::function<void(int rows)>;

// Large pictures are encoded for speed: zlib's fastest level and the Up filter write a 4096 x
// 4096 sphere about five times faster than the defaults, for a file about 1.7 times larger.
constexpr std::size_t kLargePixels = std::size_t{1} << 20;

// Encodes the picture as 8-bit RGBA, not interlaced. "" when every byte was written; else why
// not: the first reason `write` gave, or the encoder's own. libpng where the system has it
// (posix/png_encode.cpp), else EncodePngWithZlib.
std::string EncodePng(const Image &image, const WriteBytes &write, const RowsEncoded &rows_encoded);
// The same with maphost's own encoder over zlib (png_encode_zlib.cpp).
std::string EncodePngWithZlib(const Image &image, const WriteBytes &write,
                              const RowsEncoded &rows_encoded);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_PNG_ENCODE_H
