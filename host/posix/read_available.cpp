/*
 * Drains a descriptor in chunks until it is empty, closed or this call's quota is spent.
 */
#include "read_available.h"

#include <unistd.h>

#include <cerrno>

namespace maphost {

bool ReadAvailable(int fd, std::string &text, std::size_t bound) {
    char buffer[4096];
    for (std::size_t read_now = 0; read_now < bound;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            read_now += static_cast<std::size_t>(n);
            // Once text is full, bytes are still read but dropped, so the pipe keeps emptying.
            if (text.size() < bound) text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return false;
        } else if (errno != EINTR) {
            return true;  // EAGAIN: nothing more for now
        }
    }
    // Quota spent, perhaps with more waiting: a bound of 10000 ends after three full reads, 12288
    // bytes.
    return true;
}

}  // namespace maphost
