// maphost edit: the host's road end to end. Create a block, start the editor the plug-in names
// with the handle as argument 1, wait for it, then show what it left in the block.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "commands.h"
#include "png_file.h"
#include "standard_output.h"

extern char **environ;

namespace maphost {

int Edit(const Plugin &plugin, const RenderOptions &options) {
    const std::string editor = plugin.getdialogname();
    if (editor.empty()) throw HostError(plugin.module_name() + " has no editor");
    // The name is a file next to the plug-in, never a path elsewhere.
    if (editor.find('/') != std::string::npos || editor == "." || editor == "..")
        throw HostError(plugin.module_name() + " names an editor that is not a file name");
    const std::string program = (plugin.path().parent_path() / editor).string();
    // The Debian packages ship the editors apart from the plug-ins.
    std::error_code missing;
    if (!std::filesystem::exists(program, missing) && !missing)
        throw HostError(plugin.module_name() + "'s editor " + editor +
                        " is not installed; install the package dozidadad-maps-editors");

    // A picture that cannot be written is refused before the user edits anything.
    std::optional<PngOutput> output;
    if (!options.output.empty()) output.emplace(options.output);
    const MapInstance instance(plugin);
    const std::string handle = std::to_string(instance.handle());
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(handle.c_str()),
                    nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0)
        throw HostError("cannot start " + program + ": " + std::string(std::strerror(error)));
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw HostError("lost the editor " + editor);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw HostError(editor +
                        (WIFEXITED(status)
                             ? " ended with exit code " + std::to_string(WEXITSTATUS(status))
                             : " was killed by signal " + std::to_string(WTERMSIG(status))));
    }
    PrintValues(ReadBlock(instance.handle()));
    if (output) {
        RenderTo(plugin, instance.handle(), options, *output);
        Print("%s\n", options.output.c_str());
    }
    return 0;
}

}  // namespace maphost
