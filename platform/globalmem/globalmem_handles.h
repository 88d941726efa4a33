// How GlobalAlloc chooses a number: from a random start, upwards, skipping taken ones.
// Internal to the global memory layer.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_HANDLES_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_HANDLES_H

#include "globalmem.h"

namespace dz::globalmem {

// The number GlobalAlloc tries next: from a random start, upwards, wrapping from 65535 to 1, so
// that processes rarely meet on the same one. Under TableMutex().
HGLOBAL NextCandidateLocked();

// Makes GlobalAlloc try `handle` first (tests use it to meet a prepared segment).
void SetNextHandle(HGLOBAL handle);

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_HANDLES_H
