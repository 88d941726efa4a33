/*
 * Starts programs for the tests with posix_spawn, either run to their end with their output
 * captured, or left running behind two pipes. TestUser makes and removes its account through the
 * first way, and its As only builds an argument list that the caller then runs. A GoogleTest
 * environment registered at load time checks for leftover blocks once the tests are over.
 */
#include "support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "globalmem.h"
#include "globalmem_folder.h"
#include "globalmem_owner.h"
#include "globalmem_segment.h"

extern char **environ;

namespace testing_support {
namespace {

// The pointers lead into `strings`, which must outlive the result and stay unchanged. The closing
// null is how posix_spawn finds the end of the list.
std::vector<char *> CStrings(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (auto &s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// This process's environment with `extra` added; an extra entry replaces one of the same name,
// since getenv finds the first.
std::vector<std::string> Environment(const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    const auto named_in_extra = [&](const std::string &entry) {
        // The name keeps its '=', so that an extra "HOME=/x" replaces "HOME=/root" but not
        // "HOMEPAGE=y".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(extra.begin(), extra.end(),
                           [&](const std::string &e) { return e.rfind(name, 0) == 0; });
    };
    for (char **e = environ; *e != nullptr; ++e) {
        if (!named_in_extra(*e)) env.emplace_back(*e);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// A program that returns 3 gives 3; one killed by SIGKILL, signal 9, gives 128 + 9 = 137.
int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

bool HasPrivateShm() {
    const char *flag = std::getenv("DZ_PRIVATE_SHM");
    return flag != nullptr && std::strcmp(flag, "1") == 0;
}

std::string BlockPath(std::uint16_t handle) {
    return dz::globalmem::FolderPath() + "/" + dz::globalmem::SegmentName(handle);
}

ProcessResult RunProcess(const std::vector<std::string> &argv_in,
                         const std::vector<std::string> &extra_env, const std::string &stdin_text) {
    // Files rather than pipes take the output: the program can print more than a pipe holds while
    // the parent does nothing but wait. mkstemp writes the final names into these arrays.
    char out_name[] = "/tmp/dz-test-out-XXXXXX", err_name[] = "/tmp/dz-test-err-XXXXXX";
    const int out_fd = mkstemp(out_name), err_fd = mkstemp(err_name);
    int in_pipe[2];
    // Close-on-exec keeps the pipe's write end out of the child, which would otherwise never see
    // its own input end. The copies that dup2 makes on 0, 1 and 2 do not carry the flag.
    if (out_fd < 0 || err_fd < 0 || pipe2(in_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make temporary files");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    std::vector<std::string> argv = argv_in, env = Environment(extra_env);
    auto c_argv = CStrings(argv), c_env = CStrings(env);
    pid_t pid = 0;
    // There is no PATH search, so argv[0] has to be a path. The error comes back as the result,
    // not in errno.
    const int error = posix_spawn(&pid, c_argv[0], &actions, nullptr, c_argv.data(), c_env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    ProcessResult result;
    if (error == 0) {
        if (!stdin_text.empty()) (void)!write(in_pipe[1], stdin_text.data(), stdin_text.size());
        // Must come before waitpid: a program that reads its input to the end would otherwise
        // never finish.
        close(in_pipe[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        result.exit_code = ExitCode(status);
    } else {
        close(in_pipe[1]);
    }
    // The child wrote through copies that share these descriptors' offsets, which now stand after
    // its output.
    lseek(out_fd, 0, SEEK_SET);
    lseek(err_fd, 0, SEEK_SET);
    result.out = ReadAll(out_fd);
    result.err = ReadAll(err_fd);
    close(out_fd);
    close(err_fd);
    unlink(out_name);
    unlink(err_name);
    // Thrown only here, when the files and descriptors have been cleaned up.
    if (error != 0) throw std::runtime_error("cannot start " + argv_in[0]);
    return result;
}

// Standard error is not redirected, so the child's messages appear among the test's own.
ChildProcess::ChildProcess(const std::vector<std::string> &argv_in) {
    int in_pipe[2], out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    std::vector<std::string> argv = argv_in;
    auto c_argv = CStrings(argv);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, c_argv[0], &actions, nullptr, c_argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    // While the parent held this end, ReadLine would wait for ever after the child's exit instead
    // of seeing the end.
    close(out_pipe[1]);
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
    if (error != 0) throw std::runtime_error("cannot start " + argv_in[0]);
    pid_ = pid;
}

// Both pipes are closed before the wait, so a child waiting for input or for room to write is
// released. One that heeds neither needs a Signal first, or this blocks.
ChildProcess::~ChildProcess() {
    CloseInput();
    if (from_child_ >= 0) close(from_child_);
    Wait();
}

// Reads byte by byte so that nothing after the newline is taken from the next call. An empty
// result means an empty line or the end of the output.
std::string ChildProcess::ReadLine() {
    std::string line;
    char c;
    while (read(from_child_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

void ChildProcess::WriteLine(const std::string &line) {
    const std::string text = line + "\n";
    if (to_child_ >= 0) (void)!write(to_child_, text.data(), text.size());
}

// The -1 makes a second call, such as the destructor's, do nothing rather than close a number
// since reused.
void ChildProcess::CloseInput() {
    if (to_child_ >= 0) close(to_child_);
    to_child_ = -1;
}

void ChildProcess::Signal(int signal_number) {
    // Once waited for, the pid may belong to another process, and kill with -1 would reach far
    // more than one.
    if (!waited_ && pid_ > 0) kill(pid_, signal_number);
}

// Reaps the child once and keeps its status, so later calls return the same code.
int ChildProcess::Wait() {
    if (!waited_ && pid_ > 0) {
        waitpid(pid_, &status_, 0);
        waited_ = true;
    }
    return ExitCode(status_);
}

// The pid's last five digits keep the name short while telling concurrent runs apart: role "a" in
// process 4123456 gives "dza23456". Without success uid_ and gid_ stay 0, which is root, so made()
// has to be checked before As is used.
TestUser::TestUser(const std::string &role)
    : name_("dz" + role + std::to_string(getpid() % 100000)) {
    const auto made = RunProcess({"/usr/sbin/useradd", "--system", "--no-create-home",
                                  "--user-group", "--shell", "/usr/sbin/nologin", name_});
    made_ = made.exit_code == 0;
    if (const passwd *pw = made_ ? getpwnam(name_.c_str()) : nullptr) {
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
    } else {
        made_ = false;
    }
}

TestUser::~TestUser() {
    if (made_) RunProcess({"/usr/sbin/userdel", name_});
}

std::vector<std::string> TestUser::As(const std::vector<std::string> &env,
                                      const std::vector<std::string> &argv) const {
    // timeout stays outermost, under the caller's own user, so it may kill what runs as the other
    // one. `env` follows the PATH entry and can override it; its entries must be NAME=value, as
    // env takes the first word without '=' for the program.
    std::vector<std::string> full{"/usr/bin/timeout",
                                  "-s",
                                  "KILL",
                                  "60",
                                  "/usr/bin/setpriv",
                                  "--reuid=" + std::to_string(uid_),
                                  "--regid=" + std::to_string(gid_),
                                  "--clear-groups",
                                  "/usr/bin/env",
                                  "-i",
                                  "PATH=/usr/bin:/bin"};
    full.insert(full.end(), env.begin(), env.end());
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

}  // namespace testing_support

namespace {

// After every test binary: no block that this process created is left behind, and, where the
// binary has a /dev/shm of its own, no block of a process that has ended either.
class NoBlocksLeft : public ::testing::Environment {
  public:
    void TearDown() override {
        const auto left = dz::globalmem::BlocksOwnedBy(getpid());
        EXPECT_TRUE(left.empty()) << left.size() << " blocks were never freed, the first "
                                  << (left.empty() ? 0 : left.front());
        // In a shared /dev/shm, blocks left by unrelated programs would count against this one.
        if (!testing_support::HasPrivateShm()) return;
        const auto orphans = dz::globalmem::OrphanedBlocks();
        EXPECT_TRUE(orphans.empty()) << orphans.size() << " blocks of ended processes, the first "
                                     << (orphans.empty() ? 0 : orphans.front());
    }
};

// Initialised before main, so linking this code in is enough to register the check. GoogleTest
// owns the object and deletes it.
[[maybe_unused]] const auto *const kNoBlocksLeft =
    ::testing::AddGlobalTestEnvironment(new NoBlocksLeft);

}  // namespace
