/*
 * Repeats write(), which may take only part of the bytes, until all are out or a failure's text is
 * returned.
 */
#include "write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace maphost {

std::string WriteAll(int fd, const void *bytes, std::size_t size) {
    const auto *at = static_cast<const std::uint8_t *>(bytes);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, at + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        // No errno comes with a count of zero, and trying again might never end.
        if (n == 0) return std::strerror(EIO);
        done += static_cast<std::size_t>(n);
    }
    return "";
}

}  // namespace maphost
