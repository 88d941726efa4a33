// The encoded bytes of a picture, gathered into large writes; the reason of a failed write is
// kept for the message.
#ifndef DOZIDADAD_HOST_BUFFERED_WRITER_H
#define DOZIDADAD_HOST_BUFFERED_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace maphost {

// `WriteAll(bytes, size)` writes all of a run to the system's file and returns why it could
// not, or "" when it did.
template <class WriteAll>
class BufferedWriter {
  public:
    explicit BufferedWriter(WriteAll write_all) : write_all_(std::move(write_all)) {
        buffer_.reserve(kBufferSize);
    }

    std::string Write(const std::uint8_t *bytes, std::size_t size) {
        if (buffer_.size() + size > kBufferSize) {
            if (std::string why = Flush(); !why.empty()) return why;
        }
        if (size >= kBufferSize) return write_all_(bytes, size);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        return "";
    }
    std::string Flush() {
        const std::string why = write_all_(buffer_.data(), buffer_.size());
        buffer_.clear();
        return why;
    }

  private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 16;

    WriteAll write_all_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace maphost

#endif  // DOZIDADAD_HOST_BUFFERED_WRITER_H
