// How GlobalAlloc chooses a number: from a random start, upwards, skipping taken ones.
// Internal to the global memory layer.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_HANDLES_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_HANDLES_H

#include "globalmem.h"

namespace dz::globalmem {

// Makes GlobalAlloc try `handle` first (tests use it to meet a prepared segment).
void SetNextHandle(HGLOBAL handle);

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_HANDLES_H
