// Choosing a number for a new block.
#include "globalmem_handles.h"

#include <cerrno>
#include <mutex>

#include "globalmem_system.h"
#include "globalmem_table.h"

namespace dz::globalmem {
namespace {

HGLOBAL g_next_handle = 0;  // under TableMutex()

}  // namespace

HGLOBAL NextCandidateLocked() {
    // The remainder is 0 to 65534, so the start falls in 1 to 65535: a draw of 65535 gives 1. 0
    // stands for "not chosen yet".
    if (g_next_handle == 0) g_next_handle = static_cast<HGLOBAL>(1 + RandomNonZero() % 65535);
    const HGLOBAL h = g_next_handle;
    g_next_handle = h == 65535 ? 1 : static_cast<HGLOBAL>(h + 1);
    return h;
}

HGLOBAL AllocateLocked(std::uint32_t bytes,
                       const std::function<MappedSegment(HGLOBAL handle)> &create) {
    // One full cycle: under the mutex, each number comes up once.
    for (int tries = 0; tries < 65535; ++tries) {
        const HGLOBAL handle = NextCandidateLocked();
        const Mapping *known = CachedLocked(handle);
        // A cached mapping of another process's block does not rule the number out, since that
        // block may be gone; `create` decides.
        if (known != nullptr && known->owned) continue;
        const MappedSegment segment = create(handle);
        if (segment.error == EEXIST) continue;
        if (segment.error != 0) {
            errno = segment.error;
            return 0;
        }
        // Retires any such leftover mapping under this number first.
        InstallLocked(new Mapping(handle, segment, bytes, true));
        return handle;
    }
    errno = EEXIST;  // every number is taken
    return 0;
}

void SetNextHandle(HGLOBAL handle) {
    std::lock_guard lock(TableMutex());
    g_next_handle = handle;
}

}  // namespace dz::globalmem
