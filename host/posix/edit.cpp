// The editor started as a process of its own on Linux.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "commands.h"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace maphost {

std::string EditorMissing(const std::string &module, const std::string &editor) {
    // The Debian packages ship the editors apart from the plug-ins.
    return Shown(module) + "'s editor " + Shown(editor) +
           " is not installed; install the package dozidadad-maps-editors";
}

// Blocks until the editor ends, with no time limit. Returns "" for exit code 0, otherwise a phrase
// for the caller's message, such as "ended with exit code 3".
std::string RunEditor(const std::filesystem::path &program, const std::string &argument) {
    const std::string file = program.string();
    char *argv[] = {const_cast<char *>(file.c_str()), const_cast<char *>(argument.c_str()),
                    nullptr};
    pid_t child = 0;
    // The path is used as given, without a search of PATH, and the editor inherits the standard
    // streams. The error is the return value, not errno.
    const int error = posix_spawn(&child, file.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) throw HostError("cannot start " + Shown(file) + ": " + std::strerror(error));
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw HostError("lost the editor " + Shown(program.filename().string()));
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0
                   ? ""
                   : "ended with exit code " + std::to_string(WEXITSTATUS(status));
    // Without WUNTRACED waitpid reports only ended children, so one that did not exit was killed
    // by a signal.
    return "was killed by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace maphost
