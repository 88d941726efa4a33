// What the tests on every system share: the built plug-ins loaded from the build's bin folder,
// their blocks, and floats compared bit for bit.
#ifndef DOZIDADAD_TESTS_PLUGIN_SUPPORT_H
#define DOZIDADAD_TESTS_PLUGIN_SUPPORT_H

#include <array>
#include <cstdint>
#include <cstring>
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

// The plug-in from the build's bin folder, loaded once per test binary; a module with a '/' is
// a path without the suffix (the kit maps the tests build, DZ_TEST_BIN_DIR "/WAVES").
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

}  // namespace testing_support

#endif  // DOZIDADAD_TESTS_PLUGIN_SUPPORT_H
