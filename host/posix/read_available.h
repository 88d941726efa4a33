// Reading what a pipe holds now, without waiting, for maphost's watches of its children.
#ifndef DOZIDADAD_HOST_POSIX_READ_AVAILABLE_H
#define DOZIDADAD_HOST_POSIX_READ_AVAILABLE_H

#include <cstddef>
#include <string>

namespace maphost {

// Appends what the non-blocking `fd` holds now to `text` while `text` is shorter than `bound`
// (so it ends at most one read of 4096 bytes beyond), and reads at most `bound` in this call,
// so that a writer that never stops cannot keep the caller from its deadline; false once every
// writer has closed the pipe.
bool ReadAvailable(int fd, std::string &text, std::size_t bound);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_POSIX_READ_AVAILABLE_H
