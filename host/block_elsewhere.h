// Writes a block from a process other than the calling one, opening it by its number through
// the block library as an editor does (posix/block_elsewhere.cpp: a forked child;
// win32/block_elsewhere.cpp: maphost.exe started again).
#ifndef DOZIDADAD_HOST_BLOCK_ELSEWHERE_H
#define DOZIDADAD_HOST_BLOCK_ELSEWHERE_H

#include <cstdint>
#include <string>
#include <vector>

namespace maphost {

struct BlockWrite {
    std::string why;             // "" when the other process wrote the bytes
    bool other_process = false;  // false where no second process could be started
};
BlockWrite WriteBlockElsewhere(std::uint16_t handle, const std::vector<unsigned char> &bytes);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_BLOCK_ELSEWHERE_H
