// The pieces of maphost's commands that more than one command uses.
#ifndef DOZIDADAD_HOST_COMMANDS_H
#define DOZIDADAD_HOST_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugin.h"

namespace maphost {

struct RenderOptions {
    std::string output;  // empty: no picture
    int size = 256;
};

// The block's values through the global-memory layer; HostError when there is no such block.
std::vector<float> ReadBlock(std::uint16_t handle);
// One line of values, %.9g each, separated by blanks.
void PrintValues(const std::vector<float> &values);
// Writes the first values.size() values of the block.
void WriteBlock(std::uint16_t handle, const std::vector<float> &values);

void RenderToFile(const Plugin &plugin, std::uint16_t handle, const RenderOptions &options);

// Creates a block, runs the plug-in's editor on it, prints the result and renders it.
int Edit(const Plugin &plugin, const RenderOptions &options);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_COMMANDS_H
