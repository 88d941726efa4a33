// What the Linux tests share besides plug-ins and bits: private block folders and running the
// built programs.
#ifndef DOZIDADAD_TESTS_SUPPORT_H
#define DOZIDADAD_TESTS_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_support.h"

namespace testing_support {

// True when the test runs with a /dev/shm and a block folder of its own
// (tests/posix/in_private_shm.sh, as root): only then may it plant names, reclaim or sweep.
bool HasPrivateShm();

// Skips the test, with one line, unless it has a /dev/shm of its own.
#define DZ_REQUIRE_PRIVATE_SHM()                                                           \
    do {                                                                                   \
        if (!testing_support::HasPrivateShm())                                             \
            GTEST_SKIP()                                                                   \
                << "needs root: it runs only with a private /dev/shm (in_private_shm.sh)"; \
    } while (0)

// The file behind a block of this user: the block folder's segment name for the handle.
std::string BlockPath(std::uint16_t handle);

struct ProcessResult {
    int exit_code = -1;  // 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs a program with the given arguments (and extra environment entries), waits, and returns
// what it printed. `stdin_text` is fed to its standard input.
ProcessResult RunProcess(const std::vector<std::string> &argv,
                         const std::vector<std::string> &extra_env = {},
                         const std::string &stdin_text = "");

// A started child whose standard input and output stay connected to the test.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string> &argv);
    ~ChildProcess();
    std::string ReadLine();
    void WriteLine(const std::string &line);
    void CloseInput();
    int Wait();  // exit code, 128 + signal when killed
    void Signal(int signal_number);
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    bool waited_ = false;
    int status_ = 0;
};

// A system user of the test's own (useradd), removed with its group at the end; made() is
// false when it could not be made.
class TestUser {
  public:
    explicit TestUser(const std::string &role);
    ~TestUser();
    TestUser(const TestUser &) = delete;
    TestUser &operator=(const TestUser &) = delete;

    bool made() const { return made_; }
    unsigned uid() const { return uid_; }
    unsigned gid() const { return gid_; }

    // `argv` as this user, with nothing of the test's environment but `env` and a PATH, and
    // bounded in time: a call that hangs ends with exit code 124.
    std::vector<std::string> As(const std::vector<std::string> &env,
                                const std::vector<std::string> &argv) const;

  private:
    std::string name_;
    bool made_ = false;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
};

}  // namespace testing_support

#endif  // DOZIDADAD_TESTS_SUPPORT_H
