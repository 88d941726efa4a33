// Reading what a pipe holds now, without waiting, for maphost.exe's watches of its children.
#ifndef DOZIDADAD_HOST_WIN32_READ_AVAILABLE_H
#define DOZIDADAD_HOST_WIN32_READ_AVAILABLE_H

#include <windows.h>

#include <cstddef>
#include <string>

namespace maphost {

// Appends what the anonymous pipe's read end `pipe` holds now to `text` while `text` is shorter
// than `bound` (so it ends at most one read of 4096 bytes beyond), and reads at most `bound` in
// this call, so that a writer that never stops cannot keep the caller from its deadline; false
// once every writer has closed the pipe.
bool ReadAvailable(HANDLE pipe, std::string &text, std::size_t bound);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_WIN32_READ_AVAILABLE_H
