// What the tests share: loading the built plug-ins, running the built programs, comparing bits.
#ifndef DOZIDADAD_TESTS_SUPPORT_H
#define DOZIDADAD_TESTS_SUPPORT_H

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin.h"

namespace testing_support {

inline const std::string kBinDir = DZ_BIN_DIR;

inline std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float FromBits(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// True when the test runs with a /dev/shm and a block folder of its own (tests/in_private_shm.sh,
// as root): only then may it plant names, reclaim or sweep.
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

// The plug-in from the build's bin folder, loaded once per test binary.
const maphost::Plugin &LoadPlugin(const std::string &module);

// A block from a plug-in's INITPARAMETER, optionally filled with `values`, given back with
// DONELIBRARY at the end of its scope.
class PluginBlock {
  public:
    explicit PluginBlock(const char *module, const std::vector<float> &values = {});
    ~PluginBlock();
    PluginBlock(const PluginBlock &) = delete;
    PluginBlock &operator=(const PluginBlock &) = delete;
    std::uint16_t handle() const { return handle_; }
    std::string number() const { return std::to_string(handle_); }
    // The block's bytes as words, for comparing bit for bit.
    std::vector<std::uint32_t> Words() const;
    std::array<float, 3> ColourAt(float x, float y, float z) const;
    // DONELIBRARY now; the handle becomes 0.
    void Free();

  private:
    const maphost::Plugin &plugin_;
    std::uint16_t handle_;
};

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

}  // namespace testing_support

#endif  // DOZIDADAD_TESTS_SUPPORT_H
