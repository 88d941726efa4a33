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
#include "sandbox.h"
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

// Reads what the pipe holds now; false once it is closed.
bool ReadAvailable(int fd, std::string &said) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0 && said.size() < (std::size_t{1} << 16))
            said.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            return false;
        else if (n < 0 && errno != EINTR)
            return true;  // EAGAIN: nothing more for now
    }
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

EditorTrial TryEditor(const std::filesystem::path &program, std::uint16_t handle,
                      std::chrono::milliseconds deadline) {
    using Clock = std::chrono::steady_clock;
    const std::string file = program.string(), argument = std::to_string(handle);
    const std::string name = program.filename().string();
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0)
        return {EditorTrial::End::kNotStarted, std::strerror(errno)};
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
    pid_t editor = 0;
    const int error = posix_spawn(&editor, file.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (error != 0) {
        close(pipe_ends[0]);
        return {EditorTrial::End::kNotStarted, std::strerror(error)};
    }
    fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);

    EditorTrial trial;
    std::string said, refusal;
    bool open = true, ended = false;
    int status = 0;
    const auto give_up = Clock::now() + deadline;
    for (;;) {
        if (open) open = ReadAvailable(pipe_ends[0], said);
        ended = waitpid(editor, &status, WNOHANG) == editor;
        // What it wrote before it ended is all in the pipe by now.
        if (ended && open) open = ReadAvailable(pipe_ends[0], said);
        refusal = RefusalIn(said, name);
        if (ended || !refusal.empty() || Clock::now() >= give_up) break;
        pollfd readable{pipe_ends[0], POLLIN, 0};
        poll(&readable, open ? 1 : 0, static_cast<int>(child_protocol::kTick.count()));
    }
    close(pipe_ends[0]);
    if (!ended) {
        kill(editor, SIGKILL);
        while (waitpid(editor, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!refusal.empty()) {
        trial = {EditorTrial::End::kRefused, refusal};
        // The rest of what it said, without the refusal line.
        const std::size_t at = said.find(name + ": " + refusal);
        said.erase(at, said.find('\n', at) + 1 - at);
    } else if (!ended) {
        trial.end = EditorTrial::End::kHung;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        trial.end = EditorTrial::End::kShown;
    } else {
        trial = {EditorTrial::End::kFailed, HowItEnded(status)};
    }
    if (!said.empty()) WriteAll(STDERR_FILENO, said.data(), said.size());
    return trial;
}

}  // namespace maphost
