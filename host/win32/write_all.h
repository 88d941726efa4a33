// Writing all of a run of bytes to a handle, for every Windows file of maphost's.
#ifndef DOZIDADAD_HOST_WIN32_WRITE_ALL_H
#define DOZIDADAD_HOST_WIN32_WRITE_ALL_H

#include <windows.h>

#include <cstddef>
#include <string>

namespace maphost {

// Writes all `size` bytes to `handle`: "" when done, else the system's reason.
std::string WriteAll(HANDLE handle, const void *bytes, std::size_t size);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_WIN32_WRITE_ALL_H
