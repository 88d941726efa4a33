// Owners' liveness, and reclaiming what dead owners and creators left. Internal to the global
// memory layer.
//
// Each copy of the layer holds one liveness token for the life of its process: a file in the
// block folder kept flock'ed shared, whose number is in the header of every block it allocates.
// An owner is dead exactly when its token can be locked exclusively (or is gone); neither PIDs
// nor /proc are consulted, so PID namespaces cannot fool it. A dead owner's block, and a segment
// whose creator died before marking it live, is unlinked by whoever meets it: GlobalAlloc at
// that number, and a sweep of this user's segments at each process's first allocation. A
// reclaimer holds the segment's flock (so no creator or writer is inside) and re-checks that
// the name still names the same file.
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
