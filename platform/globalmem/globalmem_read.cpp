// GlobalRead, the same on every system: one try that calls nothing, and the whole way out of
// line.
#include <cerrno>
#include <mutex>

#include "globalmem.h"
#include "globalmem_copies.h"
#include "globalmem_table.h"

namespace dz::globalmem {
namespace {

// A read from a mapping that a ReadGuard protects and that was live when it was taken.
bool ReadLive(const Mapping &m, std::uint32_t offset, void *out, std::uint32_t bytes) {
    if (offset > m.data_bytes || bytes > m.data_bytes - offset) {
        errno = EINVAL;
        return false;
    }
    return ReadPublished(m, offset, out, bytes);
}

// The whole way: with a hazard slot claimed on a thread's first read, the block mapped on its
// first read in this process, retries while writes are published, and errno on failure.
[[gnu::noinline, gnu::cold]] bool ReadTheWholeWay(HGLOBAL handle, std::uint32_t offset, void *out,
                                                  std::uint32_t bytes) {
    {
        const ReadGuard guard(handle);
        const Mapping *m = guard.mapping();
        if (m != nullptr && m->live()) return ReadLive(*m, offset, out, bytes);
    }
    // Not mapped yet, or the block behind the cached mapping died: map it (again), once.
    {
        std::lock_guard lock(TableMutex());
        if (AcquireLocked(handle) == nullptr) return false;
    }
    const ReadGuard guard(handle);
    const Mapping *m = guard.mapping();
    if (m == nullptr || !m->live()) {
        errno = ENOENT;
        return false;
    }
    return ReadLive(*m, offset, out, bytes);
}

// One try that calls nothing, for the reads of every point: false whenever anything is out of
// the ordinary (no hazard slot on this thread yet, the block not mapped or not live, a range
// that does not fit, a write published during the copy), and then the whole way decides.
inline bool ReadAtOnce(HGLOBAL handle, std::uint32_t offset, void *out, std::uint32_t bytes) {
    if (detail::ThisThreadSlot() == nullptr) return false;
    const ReadGuard guard(handle);
    const Mapping *m = guard.mapping();
    return m != nullptr && m->live() && offset <= m->data_bytes &&
           bytes <= m->data_bytes - offset && CopyPublished(*m, offset, out, bytes);
}

}  // namespace

bool WaitForNextCopy(int retries) {
    Backoff backoff(1000, retries - 1);
    if (backoff.wait()) return true;
    errno = EBUSY;
    return false;
}

}  // namespace dz::globalmem

using namespace dz::globalmem;

bool dz::globalmem::GlobalRead(HGLOBAL handle, std::uint32_t offset, void *out,
                               std::uint32_t bytes) {
    if (ReadAtOnce(handle, offset, out, bytes)) [[likely]]
        return true;
    return ReadTheWholeWay(handle, offset, out, bytes);
}
