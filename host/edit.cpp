// maphost edit: the host's road end to end. Create a block, start the editor the plug-in names
// with the handle as argument 1, wait for it, then show what it left in the block.
#include <optional>
#include <string>

#include "commands.h"
#include "png_output.h"
#include "standard_output.h"
#include "system.h"

namespace maphost {

int Edit(const Plugin &plugin, const RenderOptions &options) {
    const std::string editor = plugin.getdialogname();
    if (editor.empty()) throw HostError(Shown(plugin.module_name()) + " has no editor");
    // The name is a file next to the plug-in, never a path elsewhere.
    if (IsPathName(editor) || editor == "." || editor == "..")
        throw HostError(Shown(plugin.module_name()) + " names an editor that is not a file name");
    const std::filesystem::path program = plugin.folder() / PathFromUtf8(editor);
    std::error_code missing;
    if (!std::filesystem::exists(program, missing) && !missing)
        throw HostError(EditorMissing(plugin.module_name(), editor));

    // A picture that cannot be written is refused before the user edits anything.
    std::optional<PngOutput> output;
    if (!options.output.empty()) output.emplace(options.output);
    const MapInstance instance(plugin);
    const std::string ended = RunEditor(program, std::to_string(instance.handle()));
    if (!ended.empty()) throw HostError(Shown(editor) + " " + ended);
    PrintValues(ReadBlock(instance.handle()));
    if (output) {
        RenderTo(plugin, instance.handle(), options, *output);
        Print("%s\n", options.output.c_str());
    }
    return 0;
}

}  // namespace maphost
