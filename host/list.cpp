// maphost list: each plug-in file found where bare names are looked up, the first of each name
// only, each loaded in a child of its own so that one that crashes or hangs as it loads is named
// rather than the end of the listing.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "plugin.h"
#include "sandbox.h"
#include "standard_output.h"
#include "system.h"

namespace maphost {

// In the child (its load runs the library's code): the line for a plug-in, or nothing for
// another shared library.
std::string ListingLine(const std::string &path) {
    try {
        const Plugin plugin(path);
        const std::string editor = plugin.getdialogname();
        std::string editor_state = "(none)";
        if (!editor.empty()) {
            editor_state = Shown(editor) + (IsExecutableFile(plugin.folder() / PathFromUtf8(editor))
                                                ? " (present)"
                                                : " (missing or not executable)");
        }
        char line[512];
        std::snprintf(line, sizeof line, "%-10s %s %s map, block %u bytes, editor %s",
                      Shown(plugin.module_name()).c_str(), Shown(plugin.libversion()).c_str(),
                      plugin.is_colour_map() ? "colour" : "direction",
                      static_cast<unsigned>(plugin.getsize()), editor_state.c_str());
        return line;
    } catch (const HostError &) {
        return "";  // another shared library in the folder: not a plug-in, not listed
    }
}

int List(std::chrono::seconds deadline) {
    if (!ProgramFolder())
        WriteToStandardError(std::string("maphost: ") + kProgramFolderUnknown + "\n");
    std::set<std::string> seen;
    for (const std::filesystem::path &folder : PluginFolders()) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        for (const auto &entry : std::filesystem::directory_iterator(folder, error))
            if (IsPlainLibraryFileName(Utf8(entry.path().filename())) &&
                entry.is_regular_file(error))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path &file : files) {
            const std::string file_name = Utf8(file.filename());
            if (!seen.insert(FileNameKey(file_name)).second) continue;
            const ChildRun run = RunInChild(kListingTask, Utf8(file), deadline);
            const std::string left = run.Leftovers();
            std::string name = Shown(file_name.substr(0, SharedLibrarySuffix(file_name)));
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
