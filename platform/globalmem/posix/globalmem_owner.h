// Owners' liveness, and reclaiming what dead owners and creators left. Internal to the global
// memory layer.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_OWNER_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_OWNER_H

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "globalmem.h"

namespace dz::globalmem {

// This copy of the layer's liveness token, made on first use: a file in the block folder that
// stays flock'ed shared while the process lives. 0 with errno when none can be made.
// Callers serialise (the layer's mutex).
std::uint64_t OwnToken();

// True unless the token's owner is known to be gone: its file is missing, is not ours, or can
// be locked exclusively. When it cannot tell (out of descriptors, say) it answers true.
bool TokenAlive(std::uint64_t token);

// Unlinks the segment of `handle` if it belongs to a dead owner or to a creator that died
// before marking it live; true if the name was freed. Anything else is left alone.
bool TryReclaim(HGLOBAL handle);

// TryReclaim for every segment of this user, and removes the tokens of dead owners.
void SweepDeadSegments();

// Handles of this user's live blocks whose owner recorded `pid` as its own, and of those whose
// owner is gone; for tests and diagnostics.
std::vector<HGLOBAL> BlocksOwnedBy(pid_t pid);
std::vector<HGLOBAL> OrphanedBlocks();

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_OWNER_H
