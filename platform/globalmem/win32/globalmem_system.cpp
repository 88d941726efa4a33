// Global memory on Windows named file mappings: the calls that differ from system to system.
#define DZ_GLOBALMEM_QUALIFIED_NAMES
// clang-format off
#include <cerrno>
#include <mutex>

#include "globalmem.h"
#include "globalmem_copies.h"
#include "globalmem_handles.h"
#include "globalmem_segment.h"
#include "globalmem_system.h"
#include "globalmem_table.h"

#include <windows.h>
// clang-format on

namespace dz::globalmem {

// The mutex, owned by this thread. A writer that died holding it leaves it abandoned: the next
// one gets it with WAIT_ABANDONED and finds the published copy whole, since the dead one wrote
// only the other copy.
int TakeWriteLock(const Mapping &m, WriterHold &hold) {
    const DWORD waited = WaitForSingleObject(
        m.segment.writers, static_cast<DWORD>(std::chrono::milliseconds(kWriteLockWait).count()));
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        hold.mutex = m.segment.writers;
        return 0;
    }
    return waited == WAIT_TIMEOUT ? EBUSY : EACCES;
}

void DropWriteLock(WriterHold &hold) {
    ReleaseMutex(hold.mutex);
    hold.mutex = nullptr;
}

HGLOBAL GlobalAlloc(unsigned flags, std::uint32_t bytes) {
    if (bytes > GlobalMaxBytes) {
        errno = EINVAL;
        return 0;
    }
    std::lock_guard lock(TableMutex());
    // EEXIST: held by somebody, a live block or a freed one that is still mapped.
    return AllocateLocked(bytes,
                          [&](HGLOBAL handle) { return CreateSegment(handle, flags, bytes); });
}

// The name goes with the last handle; until then the block reads as gone.
HGLOBAL GlobalFree(HGLOBAL handle) {
    if (handle == 0) return handle;
    std::lock_guard lock(TableMutex());
    Mapping *m = CachedLocked(handle);
    if (m == nullptr || !m->owned) return handle;
    m->header().live.store(0, std::memory_order_release);
    RetireLocked(m);
    return 0;
}

std::string GlobalFolderProblem() {
    // No folder: the session's namespace and the user's SID take its place.
    return SegmentName(1).empty() ? "this user's SID cannot be read" : "";
}

std::string GlobalFolder() {
    return "";  // named mappings of the user's SID, no folder
}

}  // namespace dz::globalmem
