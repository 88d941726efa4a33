// maphost edit: the host's road end to end. Create a block, start the editor the plug-in names
// with the handle as argument 1, wait for it, then show what it left in the block: its values,
// and its colours as the line render and block take back.
#include <optional>
#include <string>

#include "colours_line.h"
#include "commands.h"
#include "png_output.h"
#include "standard_output.h"
#include "system.h"

namespace maphost {

int Edit(const OpenMap &map, const RenderOptions &options) {
    // The editor is refused before anything else is done: a missing one, above all.
    if (dz_host_edit(map.get(), 0, DZ_HOST_EDIT_CHECK, nullptr) != DZ_HOST_OK)
        throw HostError(dz_host_error());
    // A picture that cannot be written is refused before the user edits anything.
    std::optional<PngOutput> output;
    if (!options.output.empty()) output.emplace(options.output);
    const MapBlock block(map);
    int exit_code = 0;
    if (dz_host_edit(map.get(), block.handle(), DZ_HOST_EDIT_WAIT, &exit_code) != DZ_HOST_OK)
        throw HostError(dz_host_error());
    if (exit_code != 0)
        throw HostError(std::string(dz_host_map_editor(map.get())) + " ended with exit code " +
                        std::to_string(exit_code));
    // The values, then the same as one line that render and block take back.
    const std::vector<float> values = ReadBlock(block.handle());
    PrintValues(values);
    Print("%s\n", ColoursLine(values).c_str());
    if (output) {
        RenderTo(map, block.handle(), options, *output);
        Print("%s\n", options.output.c_str());
    }
    return 0;
}

}  // namespace maphost
