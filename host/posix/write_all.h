// Writing all of a run of bytes to a descriptor, for every POSIX file of maphost's.
#ifndef DOZIDADAD_HOST_POSIX_WRITE_ALL_H
#define DOZIDADAD_HOST_POSIX_WRITE_ALL_H

#include <cstddef>
#include <string>

namespace maphost {

// Writes all `size` bytes to `fd`, again after a signal: "" when done, else why not
// ("No space left on device").
std::string WriteAll(int fd, const void *bytes, std::size_t size);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_POSIX_WRITE_ALL_H
