/*
 * Loads a plug-in once per module name and wraps one of its blocks for a test's scope. A block
 * takes its plug-in from the mutex-guarded table, asks it for a handle and copies any start values
 * in under a lock; later reads go by that handle. Blocks hold only a reference to the plug-in,
 * which the table keeps loaded until static destruction.
 */
#include "plugin_support.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "globalmem.h"

namespace testing_support {

const maphost::Plugin &LoadPlugin(const std::string &module) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<maphost::Plugin>> loaded;
    std::lock_guard lock(mutex);
    // If loading throws, the slot stays null and the next call tries again.
    auto &slot = loaded[module];
    if (!slot)
        slot = std::make_unique<maphost::Plugin>(
            (module.find('/') == std::string::npos ? kBinDir + "/" + module : module) +
            maphost::kLibrarySuffix);
    return *slot;
}

PluginBlock::PluginBlock(const char *module, const std::vector<float> &values)
    : plugin_(LoadPlugin(module)), handle_(plugin_.initparameter()) {
    if (values.empty()) return;
    void *block = GlobalLock(handle_);
    if (block == nullptr) throw std::runtime_error("cannot lock a new block");
    std::memcpy(block, values.data(), values.size() * sizeof(float));
    GlobalUnlock(handle_);
}

PluginBlock::~PluginBlock() {
    Free();
}

void PluginBlock::Free() {
    if (handle_ != 0) plugin_.donelibrary(handle_);
    // Zero keeps the destructor from giving the block back twice.
    handle_ = 0;
}

std::vector<std::uint32_t> PluginBlock::Words() const {
    std::vector<std::uint32_t> words(GlobalSize(handle_) / 4);
    GlobalRead(handle_, 0, words.data(), static_cast<std::uint32_t>(words.size() * 4));
    return words;
}

std::array<float, 3> PluginBlock::ColourAt(float x, float y, float z) const {
    std::array<float, 3> rgb{};
    plugin_.getmapcolor(handle_, x, y, z, &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

}  // namespace testing_support
