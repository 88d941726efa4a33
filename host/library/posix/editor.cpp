// The editor started as a process of its own on Linux.
#include "editor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host_error.h"

extern char **environ;

namespace maphost {

std::string EditorMissing(const std::string &module, const std::string &editor) {
    // The Debian packages ship the editors apart from the plug-ins.
    return module + "'s editor " + editor +
           " is not installed; install the package dozidadad-maps-editors";
}

EditorEnd RunEditor(const std::filesystem::path &program, const std::string &argument) {
    const std::string file = program.string();
    char *argv[] = {const_cast<char *>(file.c_str()), const_cast<char *>(argument.c_str()),
                    nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, file.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) throw HostError("cannot start " + file + ": " + std::strerror(error));
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw HostError("lost the editor " + program.filename().string());
    }
    if (WIFEXITED(status)) return {true, WEXITSTATUS(status), ""};
    return {false, 0, "was killed by signal " + std::to_string(WTERMSIG(status))};
}

namespace {

// Writes the whole of a small value to a pipe, after fork, with async-signal-safe calls only.
void Report(int fd, int value) {
    while (write(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

}  // namespace

void StartEditor(const std::filesystem::path &program, const std::string &argument) {
    // Twice forked: the editor is the child of a child that ends at once, so that it is never
    // this process's to wait for. A pipe closed on exec says whether the editor's execve
    // worked: nothing comes through it when it did, its errno when it did not.
    const std::string file = program.string();
    char *argv[] = {const_cast<char *>(file.c_str()), const_cast<char *>(argument.c_str()),
                    nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        throw HostError("cannot start " + file + ": " + std::strerror(errno));
    const pid_t middle = fork();
    if (middle < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        throw HostError("cannot start " + file + ": " + std::strerror(error));
    }
    if (middle == 0) {
        close(report[0]);
        const pid_t editor = fork();
        if (editor == 0) {
            execve(argv[0], argv, environ);
            Report(report[1], errno);
            _exit(127);
        }
        if (editor < 0) Report(report[1], errno);
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got > 0) throw HostError("cannot start " + file + ": " + std::strerror(error));
}

}  // namespace maphost
