#include "editor.h"

#include "host_error.h"
#include "paths.h"

namespace maphost {

std::filesystem::path EditorFile(const Plugin &plugin) {
    const char *name = plugin.getdialogname();
    const std::string editor = name != nullptr ? name : "";
    if (editor.empty()) throw NoEditor(plugin.module_name() + " has no editor");
    // The name is a file next to the plug-in, never a path elsewhere.
    if (IsPathName(editor) || editor == "." || editor == "..")
        throw NoEditor(plugin.module_name() + " names an editor that is not a file name");
    const std::filesystem::path program = plugin.folder() / PathFromUtf8(editor);
    std::error_code missing;
    if (!std::filesystem::exists(program, missing) && !missing)
        throw NoEditor(EditorMissing(plugin.module_name(), editor));
    return program;
}

}  // namespace maphost
