// PNG encoding of maphost's own over zlib's deflate and crc32: maphost.exe's encoder
// (win32/png_encode.cpp), built on every system so that the Linux tests read its files back with
// libpng. mingw-w64 has no libpng here, and Windows Imaging Component would bring COM and, under
// Wine, a codec of Wine's own; what maphost writes is small to encode by hand: 8-bit RGBA, not
// interlaced, in IHDR, IDAT and IEND chunks, with the same choices as libpng's on Linux (the filter
// that gives the smallest sum of the row's bytes as signed values and zlib's default level, or for
// large pictures the Up filter and level 1). Only the bytes differ from libpng's files; the pixels
// a decoder reads are the same.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "png_encode.h"

namespace maphost {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
constexpr int kPixelBytes = 4;

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// One row filtered as the filter byte says, into `out` (the filter byte first).
void FilterRow(Filter filter, const std::uint8_t *row, const std::uint8_t *above, std::size_t size,
               std::uint8_t *out) {
    out[0] = filter;
    for (std::size_t i = 0; i < size; ++i) {
        const int x = row[i];
        const int a = i >= kPixelBytes ? row[i - kPixelBytes] : 0;
        const int b = above[i];
        const int c = i >= kPixelBytes ? above[i - kPixelBytes] : 0;
        int predicted = 0;
        switch (filter) {
            case kNone:
                break;
            case kSub:
                predicted = a;
                break;
            case kUp:
                predicted = b;
                break;
            case kAverage:
                predicted = (a + b) / 2;
                break;
            case kPaeth:
                predicted = Paeth(a, b, c);
                break;
        }
        out[i + 1] = static_cast<std::uint8_t>(x - predicted);
    }
}

// The row's bytes after the filter byte, taken as signed values, summed by size.
std::uint64_t SignedSum(const std::vector<std::uint8_t> &filtered) {
    std::uint64_t sum = 0;
    for (std::size_t i = 1; i < filtered.size(); ++i)
        sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
    return sum;
}

void PutBigEndian(std::uint32_t value, std::uint8_t *out) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// Chunks handed to the writer: length, type, data, CRC of type and data.
class ChunkWriter {
  public:
    explicit ChunkWriter(const WriteBytes &write) : write_(write) {}
    std::string Put(const char (&type)[5], const std::uint8_t *data, std::size_t size) {
        std::uint8_t head[8];
        PutBigEndian(static_cast<std::uint32_t>(size), head);
        for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
        uLong crc = crc32(0L, head + 4, 4);
        if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
        std::uint8_t tail[4];
        PutBigEndian(static_cast<std::uint32_t>(crc), tail);
        if (std::string why = write_(head, sizeof head); !why.empty()) return why;
        if (size > 0) {
            if (std::string why = write_(data, size); !why.empty()) return why;
        }
        return write_(tail, sizeof tail);
    }

  private:
    const WriteBytes &write_;
};

// A deflate stream, ended whatever ends the encoding, whose output goes out in IDAT chunks.
class IdatStream {
  public:
    IdatStream(ChunkWriter &chunks, int level, int strategy)
        : chunks_(chunks), compressed_(kChunkBytes) {
        ready_ = deflateInit2(&stream_, level, Z_DEFLATED, 15, 8, strategy) == Z_OK;
    }
    ~IdatStream() {
        if (ready_) deflateEnd(&stream_);
    }
    IdatStream(const IdatStream &) = delete;
    IdatStream &operator=(const IdatStream &) = delete;

    bool ready() const { return ready_; }
    // Deflates the bytes, handing on each full chunk.
    std::string Put(std::vector<std::uint8_t> &bytes) {
        stream_.next_in = bytes.data();
        stream_.avail_in = static_cast<uInt>(bytes.size());
        return Pump(Z_NO_FLUSH);
    }
    // Deflates to the end of the stream.
    std::string Finish() { return Pump(Z_FINISH); }

  private:
    std::string Pump(int flush) {
        for (;;) {
            stream_.next_out = compressed_.data();
            stream_.avail_out = static_cast<uInt>(compressed_.size());
            const int result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR) return "PNG encoding failed: zlib refused the data";
            const std::size_t produced = compressed_.size() - stream_.avail_out;
            if (produced > 0) {
                if (std::string why = chunks_.Put("IDAT", compressed_.data(), produced);
                    !why.empty())
                    return why;
            }
            if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_out != 0) return "";
        }
    }

    ChunkWriter &chunks_;
    z_stream stream_{};
    bool ready_ = false;
    std::vector<std::uint8_t> compressed_;
};

// The signature and the IHDR chunk: 8-bit RGBA, not interlaced.
std::string WriteHead(const Image &image, const WriteBytes &write, ChunkWriter &chunks) {
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::string why = write(kSignature, sizeof kSignature); !why.empty()) return why;
    std::uint8_t header[13];
    PutBigEndian(static_cast<std::uint32_t>(image.width), header);
    PutBigEndian(static_cast<std::uint32_t>(image.height), header + 4);
    header[8] = 8;   // bits per sample
    header[9] = 6;   // RGBA
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering, one filter byte per row
    header[12] = 0;  // not interlaced
    return chunks.Put("IHDR", header, sizeof header);
}

// Into `best`, the row filtered with the filter whose bytes have the smallest signed sum;
// `trial` is room for the others.
void FilterSmallest(const std::uint8_t *row, const std::uint8_t *above, std::size_t row_bytes,
                    std::vector<std::uint8_t> &best, std::vector<std::uint8_t> &trial) {
    std::uint64_t smallest = UINT64_MAX;
    for (const Filter filter : {kNone, kSub, kUp, kAverage, kPaeth}) {
        FilterRow(filter, row, above, row_bytes, trial.data());
        const std::uint64_t sum = SignedSum(trial);
        if (sum < smallest) {
            smallest = sum;
            best.swap(trial);
        }
    }
}

// Every row, filtered (the Up filter for large pictures) and deflated.
std::string WriteRows(const Image &image, bool large, IdatStream &idat,
                      const RowsEncoded &rows_encoded) {
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * kPixelBytes;
    const std::vector<std::uint8_t> zeros(row_bytes, 0);
    std::vector<std::uint8_t> best(row_bytes + 1), trial(row_bytes + 1);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t *row = image.row(y);
        const std::uint8_t *above = y > 0 ? image.row(y - 1) : zeros.data();
        if (large) {
            FilterRow(kUp, row, above, row_bytes, best.data());
        } else {
            FilterSmallest(row, above, row_bytes, best, trial);
        }
        if (std::string why = idat.Put(best); !why.empty()) return why;
        if (rows_encoded) rows_encoded(y + 1);
    }
    return "";
}

}  // namespace

std::string EncodePngWithZlib(const Image &image, const WriteBytes &write,
                              const RowsEncoded &rows_encoded) {
    ChunkWriter chunks(write);
    if (std::string why = WriteHead(image, write, chunks); !why.empty()) return why;
    const bool large = static_cast<std::size_t>(image.width) * image.height >= kLargePixels;
    // Filtered rows compress best with Z_FILTERED, as libpng has it.
    IdatStream idat(chunks, large ? 1 : Z_DEFAULT_COMPRESSION,
                    large ? Z_DEFAULT_STRATEGY : Z_FILTERED);
    if (!idat.ready()) return "PNG encoding failed: no memory for zlib";
    if (std::string why = WriteRows(image, large, idat, rows_encoded); !why.empty()) return why;
    if (std::string why = idat.Finish(); !why.empty()) return why;
    return chunks.Put("IEND", nullptr, 0);
}

}  // namespace maphost
