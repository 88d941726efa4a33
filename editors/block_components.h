// Reading a parameter block into components and writing them back, through global memory.
#ifndef DOZIDADAD_EDITORS_BLOCK_COMPONENTS_H
#define DOZIDADAD_EDITORS_BLOCK_COMPONENTS_H

#include <cstdint>
#include <span>
#include <string>

#include "globalmem.h"

namespace dz::editors {

enum class BlockStatus {
    kDone,
    kNoBlock,        // the number names no block this user may open (or none at all)
    kBusyOrDamaged,  // a block, but other writers keep it busy or its segment is damaged
    kOtherVersion,   // a block made by another version of the block layer
    kTooSmall,       // fewer values than the editor has components
    kReplaced,       // the block read at set-up is gone; the number may name another one now
    kUnsafeFolder,   // this user's block folder cannot be used (GlobalFolderProblem says why)
};

struct LoadResult {
    BlockStatus status;
    std::uint64_t serial;  // identifies the block that was read
};

// One consistent read of the first components.size() values, each converted to a component.
LoadResult LoadComponents(HGLOBAL handle, std::span<std::uint8_t> components);

// Writes every component k as value k, but only into the block that was read (`serial`).
BlockStatus StoreComponents(HGLOBAL handle, std::uint64_t serial,
                            std::span<const std::uint8_t> components);

// A sentence for the user about a status other than kDone.
std::string DescribeBlockStatus(BlockStatus status, HGLOBAL handle, std::size_t values);

}  // namespace dz::editors

#endif  // DOZIDADAD_EDITORS_BLOCK_COMPONENTS_H
