// Why the block library refused a handle, as one line.
#ifndef DOZIDADAD_HOST_LIBRARY_BLOCK_PROBLEM_H
#define DOZIDADAD_HOST_LIBRARY_BLOCK_PROBLEM_H

#include <dozidadad/blocks.h>

#include <cstdint>
#include <string>

namespace maphost {

// "no block 7 that this user can open (blocks of this user are in /run/user/0/dozidadad)",
// "block 7 is busy or damaged", or the block folder's problem where it has one.
std::string BlockProblem(std::uint16_t handle, dz_block_status status);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_LIBRARY_BLOCK_PROBLEM_H
