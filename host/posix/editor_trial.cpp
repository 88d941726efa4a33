// The editor check's editor on Linux: spawned with its standard error through a pipe, watched
// tick by tick until it ends, refuses or runs out of time.
#include "editor_trial.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display_files.h"
#include "read_available.h"
#include "write_all.h"

extern char **environ;

#if defined(__SANITIZE_ADDRESS__)
#define DZ_LEAK_CHECK_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DZ_LEAK_CHECK_AT_EXIT 1
#endif
#endif

namespace maphost {
namespace {

constexpr const char *kFirstPaint = "DZ_EXIT_AFTER_FIRST_PAINT";

// This process's environment with DZ_EXIT_AFTER_FIRST_PAINT=1. In a build with
// AddressSanitizer the editor, built with it too, is also told not to look for leaks at its
// end: LeakSanitizer stops the process with ptrace from a helper of its own, which the
// sandbox's seccomp filter ends, and the editor would wait for that helper for ever.
std::vector<std::string> EditorEnvironment() {
    std::vector<std::string> environment;
    const std::string name = std::string(kFirstPaint) + "=";
    for (char **entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, name.c_str(), name.size()) != 0) environment.emplace_back(*entry);
    environment.push_back(name + "1");
#ifdef DZ_LEAK_CHECK_AT_EXIT
    const char *options = std::getenv("ASAN_OPTIONS");
    std::erase_if(environment,
                  [](const std::string &entry) { return entry.rfind("ASAN_OPTIONS=", 0) == 0; });
    environment.push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") +
                          (options && *options ? ":" : "") + "detect_leaks=0");
#endif
    return environment;
}

std::string HowItEnded(int status) {
    if (WIFEXITED(status)) return "ended with exit code " + std::to_string(WEXITSTATUS(status));
    return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
}

}  // namespace

std::string NoDisplayHere() {
    return DisplayFilesHere().none;
}

namespace {

// The editor running with its standard error on a pipe of ours, or why it could not be started.
struct Started {
    pid_t pid = -1;
    int error_output = -1;  // the pipe's end to read, not blocking
    std::string why;
};

Started SpawnEditor(const std::filesystem::path &program, std::uint16_t handle) {
    const std::string file = program.string(), argument = std::to_string(handle);
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return {-1, -1, std::strerror(errno)};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    std::vector<std::string> environment = EditorEnvironment();
    std::vector<char *> envp;
    for (std::string &entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(file.c_str()), const_cast<char *>(argument.c_str()),
                    nullptr};
    Started started;
    const int error = posix_spawn(&started.pid, file.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (error != 0) {
        close(pipe_ends[0]);
        return {-1, -1, std::strerror(error)};
    }
    fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    started.error_output = pipe_ends[0];
    return started;
}

// The spawned editor, watched from here.
class SpawnedEditor : public RunningEditor {
  public:
    explicit SpawnedEditor(const Started &started)
        : pid_(started.pid), error_output_(started.error_output) {}
    SpawnedEditor(const SpawnedEditor &) = delete;
    SpawnedEditor &operator=(const SpawnedEditor &) = delete;

    bool Read(std::string &said) override {
        return ReadAvailable(error_output_, said, kEditorSaidBound);
    }
    bool HasEnded() override { return waitpid(pid_, &status_, WNOHANG) == pid_; }
    void Wait(std::chrono::milliseconds most, bool pipe_open) override {
        pollfd readable{error_output_, POLLIN, 0};
        poll(&readable, pipe_open ? 1 : 0, static_cast<int>(most.count()));
    }

    // Closes the pipe and kills the editor unless it `ended` by itself; its wait status.
    int End(bool ended) {
        close(error_output_);
        if (!ended) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
        }
        return status_;
    }

  private:
    pid_t pid_;
    int error_output_;
    int status_ = 0;
};

}  // namespace

EditorTrial TryEditor(const std::filesystem::path &program, std::uint16_t handle,
                      std::chrono::milliseconds deadline) {
    const Started started = SpawnEditor(program, handle);
    if (started.pid < 0) return {EditorTrial::End::kNotStarted, started.why};
    SpawnedEditor editor(started);
    const std::string name = program.filename().string();
    EditorWatch watch = WatchEditor(editor, name, deadline);
    const int status = editor.End(watch.ended);
    const EditorTrial trial =
        TrialOf(watch, name, WIFEXITED(status) && WEXITSTATUS(status) == 0, HowItEnded(status));
    if (!watch.said.empty()) WriteAll(STDERR_FILENO, watch.said.data(), watch.said.size());
    return trial;
}

}  // namespace maphost
