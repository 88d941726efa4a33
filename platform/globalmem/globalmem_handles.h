// How GlobalAlloc chooses a number: from a random start, upwards, skipping taken ones.
// Internal to the global memory layer.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_HANDLES_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_HANDLES_H

#include <cstdint>
#include <functional>

#include "globalmem.h"
#include "globalmem_segment.h"

namespace dz::globalmem {

// The number GlobalAlloc tries next: from a random start, upwards, wrapping from 65535 to 1, so
// that processes rarely meet on the same one. Under TableMutex().
HGLOBAL NextCandidateLocked();

// GlobalAlloc's search: the first number from NextCandidateLocked() on that this process does
// not own and that `create(handle)` makes a segment of `bytes` for, entered in the table and
// returned. EEXIST from `create` means the number is somebody else's: the next is tried. Any
// other error ends the search with 0 and that errno; so does having tried every number
// (EEXIST). Under TableMutex().
HGLOBAL AllocateLocked(std::uint32_t bytes,
                       const std::function<MappedSegment(HGLOBAL handle)> &create);

// Makes GlobalAlloc try `handle` first (tests use it to meet a prepared segment).
void SetNextHandle(HGLOBAL handle);

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_HANDLES_H
