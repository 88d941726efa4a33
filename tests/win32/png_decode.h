// PNG files as maphost.exe writes them (8-bit RGBA, not interlaced), decoded with zlib's inflate
// and checked strictly on the way: the signature, every chunk's CRC, IHDR first, IDAT, IEND last
// with nothing after it, the filter of every row and the stream's exact length.
#ifndef DOZIDADAD_TESTS_WINDOWS_PNG_DECODE_H
#define DOZIDADAD_TESTS_WINDOWS_PNG_DECODE_H

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

// Reads a whole PNG held in memory in two passes: a walk over the chunks that checks each one and
// gathers the compressed image data, then an inflate followed by undoing the row filters in place
// order, top to bottom. The first failed check ends the work, and its reason goes into error with
// rgba emptied, so callers test error before using the pixels. On success rgba holds width *
// height * 4 bytes, top row first, without padding.
struct DecodedPng {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::string error;  // empty when the file is sound
};

inline DecodedPng DecodePng(const std::string &file) {
    DecodedPng png;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(file.data());
    const auto fail = [&](const std::string &why) {
        png.error = why;
        png.rgba.clear();
        return png;
    };
    // PNG stores its integers most significant byte first. The caller must have checked that four
    // bytes remain at this offset.
    const auto big_endian = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
    };
    static const std::string kSignature = "\x89PNG\r\n\x1a\n";
    if (file.compare(0, 8, kSignature) != 0) return fail("no PNG signature");
    std::string compressed;
    bool header = false, end = false;
    for (std::size_t at = 8; at < file.size();) {
        if (end) return fail("bytes after IEND");
        // The smallest chunk takes 12 bytes: length, type and CRC, 4 each. This check also keeps
        // the subtraction below from wrapping.
        if (file.size() - at < 12) return fail("a cut-off chunk");
        const std::uint32_t length = big_endian(at);
        if (length > file.size() - at - 12) return fail("a chunk longer than the file");
        const std::string type = file.substr(at + 4, 4);
        const std::uint8_t *data = bytes + at + 8;
        // The CRC covers the type and the data but not the length field.
        const uLong crc = crc32(crc32(0L, bytes + at + 4, 4), data, length);
        if (crc != big_endian(at + 8 + length)) return fail("a bad CRC in " + type);
        if (!header && type != "IHDR") return fail("IHDR is not first");
        if (type == "IHDR") {
            if (header || length != 13) return fail("a bad IHDR");
            header = true;
            png.width = static_cast<int>(big_endian(at + 8));
            png.height = static_cast<int>(big_endian(at + 12));
            // A size of 2^31 or more turns negative in the cast and is refused here too.
            if (png.width <= 0 || png.height <= 0 || data[8] != 8 || data[9] != 6 ||
                data[10] != 0 || data[11] != 0 || data[12] != 0)
                return fail("not 8-bit RGBA, deflated, filtered per row, not interlaced");
        } else if (type == "IDAT") {
            // The IDAT chunks together form one zlib stream that may be split anywhere, so they
            // are joined before inflating.
            compressed.append(reinterpret_cast<const char *>(data), length);
        } else if (type == "IEND") {
            if (length != 0) return fail("a bad IEND");
            end = true;
        } else if ((type[0] & 0x20) == 0) {
            // A capital first letter (bit 0x20 clear) marks a chunk a decoder must understand;
            // others, such as tEXt, are skipped once their CRC matches.
            return fail("an unknown critical chunk " + type);
        }
        at += 12 + length;
    }
    if (!end) return fail("no IEND");
    const std::size_t row = static_cast<std::size_t>(png.width) * 4;
    // Each row has a filter byte in front. The one spare byte exposes overlong data: 2 by 3 pixels
    // need 27 bytes, the buffer has 28, and a stream filling all 28 fails the length check.
    std::vector<std::uint8_t> raw((row + 1) * png.height + 1);
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef *>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK)
        return fail("the image data does not inflate");
    if (raw_size != raw.size() - 1) return fail("the image data has the wrong length");
    png.rgba.resize(row * png.height);
    for (int y = 0; y < png.height; ++y) {
        const std::uint8_t filter = raw[y * (row + 1)];
        const std::uint8_t *in = &raw[y * (row + 1) + 1];
        std::uint8_t *out = &png.rgba[y * row];
        const std::uint8_t *above = y > 0 ? out - row : nullptr;
        for (std::size_t i = 0; i < row; ++i) {
            // Left, above and upper-left neighbours, taken from bytes already decoded; those
            // outside the image count as 0.
            const int a = i >= 4 ? out[i - 4] : 0, b = above ? above[i] : 0,
                      c = i >= 4 && above ? above[i - 4] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = (a + b) / 2;
                    break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    // Ties go to left, then above. With a=100, b=50, c=60, p is 90 and the
                    // distances are 10, 40 and 30, so a wins.
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    return fail("an unknown row filter");
            }
            // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
            out[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return png;
}

}  // namespace testing_support

#endif  // DOZIDADAD_TESTS_WINDOWS_PNG_DECODE_H
