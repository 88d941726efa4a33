// maphost list: each plug-in file found where bare names are looked up, the first of each name
// only, each loaded in a child of its own so that one that crashes or hangs as it loads is named
// rather than the end of the listing.
#include <dozidadad/host.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "commands.h"
#include "sandbox.h"
#include "standard_output.h"
#include "system.h"

namespace maphost {

// In the child (its load runs the library's code): the line for a plug-in, or nothing for
// another shared library.
std::string ListingLine(const std::string &path) {
    const std::unique_ptr<dz_host_map, void (*)(dz_host_map *)> map(dz_host_open(path.c_str()),
                                                                    dz_host_close);
    if (!map) return "";  // another shared library in the folder: not a plug-in, not listed
    const bool colour = dz_host_map_kind(map.get()) == DZ_HOST_COLOUR;
    const std::string editor = dz_host_map_editor(map.get());
    std::string editor_state = "(none)";
    if (!editor.empty()) {
        const std::filesystem::path folder =
            PathFromUtf8(dz_host_map_path(map.get())).parent_path();
        editor_state = editor + (IsExecutableFile(folder / PathFromUtf8(editor))
                                     ? " (present)"
                                     : " (missing or not executable)");
    }
    char line[512];
    std::snprintf(line, sizeof line, "%-10s %s %s map, block %u bytes, editor %s",
                  dz_host_map_name(map.get()), colour ? "CML1" : "BML1",
                  colour ? "colour" : "direction",
                  static_cast<unsigned>(dz_host_map_block_size(map.get())), editor_state.c_str());
    return line;
}

int List(std::chrono::seconds deadline) {
    // The files only: each is loaded in its child.
    const std::unique_ptr<dz_host_list, void (*)(dz_host_list *)> files(dz_host_find_files(),
                                                                        dz_host_list_free);
    if (!files) throw HostError(dz_host_error());
    if (dz_host_error()[0] != '\0')
        WriteToStandardError(std::string("maphost: ") + dz_host_error() + "\n");
    for (std::size_t k = 0; k < dz_host_list_size(files.get()); ++k) {
        dz_host_plugin_info file{};
        dz_host_list_get(files.get(), k, &file);
        const ChildRun run = RunInChild(kListingTask, file.path, deadline);
        const std::string left = run.Leftovers();
        std::string name = file.name;
        name.resize(std::max<std::size_t>(name.size(), 10), ' ');
        std::string text = run.answer;
        if (!run.answered())
            text = name + " cannot be listed: " + run.Failure();
        else if (text.empty() && !left.empty())
            text = name + " is not a plug-in";
        if (text.empty()) continue;
        if (!left.empty()) text += "; " + left;
        Print("%s\n", text.c_str());
    }
    return 0;
}

std::string RunChildTask(const std::string &task, const std::string &path) {
    if (task == kListingTask) return ListingLine(path);
    bool found = false;
    std::string answer = CheckTask(task, path, found);
    if (!found) throw HostError("no task '" + task + "' for a child");
    return answer;
}

}  // namespace maphost
