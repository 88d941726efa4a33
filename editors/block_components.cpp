#include "block_components.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "component_conversion.h"

namespace dz::editors {
namespace {

// What a failed call of the block layer means for the editor, from the errno it set.
BlockStatus StatusOfFailure(int error, BlockStatus otherwise) {
    if (!GlobalFolderProblem().empty()) return BlockStatus::kUnsafeFolder;
    switch (error) {
        case EBUSY:
        case EBADMSG:
            return BlockStatus::kBusyOrDamaged;
        case EPROTONOSUPPORT:
            return BlockStatus::kOtherVersion;
        default:
            return otherwise;
    }
}

}  // namespace

LoadResult LoadComponents(HGLOBAL handle, std::span<std::uint8_t> components) {
    const std::uint64_t serial = GlobalSerial(handle);
    if (serial == 0) return {StatusOfFailure(errno, BlockStatus::kNoBlock), 0};
    const auto bytes = static_cast<std::uint32_t>(components.size() * sizeof(float));
    if (GlobalSize(handle) < bytes) return {BlockStatus::kTooSmall, serial};
    std::vector<float> values(components.size());
    if (!GlobalRead(handle, 0, values.data(), bytes))
        return {StatusOfFailure(errno, BlockStatus::kNoBlock), 0};
    if (GlobalSerial(handle) != serial) return {BlockStatus::kNoBlock, 0};
    for (std::size_t k = 0; k < components.size(); ++k)
        components[k] = ComponentFromValue(values[k]);
    return {BlockStatus::kDone, serial};
}

BlockStatus StoreComponents(HGLOBAL handle, std::uint64_t serial,
                            std::span<const std::uint8_t> components) {
    std::vector<float> values(components.size());
    for (std::size_t k = 0; k < components.size(); ++k)
        values[k] = ValueFromComponent(components[k]);
    void *block = GlobalLock(handle);
    if (block == nullptr) return StatusOfFailure(errno, BlockStatus::kReplaced);
    // The serial is taken from the block just locked: another block under the same number,
    // made after ours was freed, is never written.
    if (GlobalSerial(handle) != serial) {
        GlobalUnlock(handle);
        return BlockStatus::kReplaced;
    }
    std::memcpy(block, values.data(), values.size() * sizeof(float));
    GlobalUnlock(handle);
    return BlockStatus::kDone;
}

std::string DescribeBlockStatus(BlockStatus status, HGLOBAL handle, std::size_t values) {
    const std::string block = "parameter block " + std::to_string(handle);
    switch (status) {
        case BlockStatus::kDone:
            return block + " is fine";
        case BlockStatus::kNoBlock: {
            // Processes of one user that chose different folders do not see each other's
            // blocks: the folder is named so that this shows.
            const std::string folder = GlobalFolder();
            return "there is no " + block + " that this user may open" +
                   (folder.empty() ? "" : " (blocks of this user are in " + folder + ")");
        }
        case BlockStatus::kBusyOrDamaged:
            return block + " is busy or damaged";
        case BlockStatus::kOtherVersion:
            return block + " was made by another version of the Dozidadad maps";
        case BlockStatus::kTooSmall:
            return block + " is too small: this editor edits " + std::to_string(values) + " values";
        case BlockStatus::kReplaced:
            return block + " is gone (its program ended?); the colours were not saved";
        case BlockStatus::kUnsafeFolder:
            return GlobalFolderProblem();
    }
    return block;
}

}  // namespace dz::editors
