// GlobalRead, the same on every system: one try that calls nothing, and the whole way out of
// line.
#include <cerrno>
#include <mutex>

#include "globalmem.h"
#include "globalmem_copies.h"
#include "globalmem_table.h"

namespace dz::globalmem {
namespace {

// A read from a mapping that the thread protects and that was live when it was taken.
bool ReadLive(const Mapping &m, std::uint32_t offset, void *out, std::uint32_t bytes) {
    if (offset > m.data_bytes || bytes > m.data_bytes - offset) {
        errno = EINVAL;
        return false;
    }
    return ReadPublished(m, offset, out, bytes);
}

// The whole way: with a hazard slot claimed on a thread's first read, the block mapped on its
// first read in this process, the thread's entry for it made anew, retries while writes are
// published, and errno on failure.
[[gnu::noinline, gnu::cold]] bool ReadTheWholeWay(HGLOBAL handle, std::uint32_t offset, void *out,
                                                  std::uint32_t bytes) {
    HazardSlot *slot = detail::ThisThreadSlot();
    if (slot == nullptr) slot = detail::ClaimSlot();
    CachedBlock &entry = slot->EntryOf(handle);
    entry.Forget();
    const Mapping *m = ProtectMapping(entry.protected_mapping, handle);
    if (m == nullptr || !m->live()) {
        // Not mapped yet, or the block behind the cached mapping died: map it (again), once.
        entry.Forget();
        {
            std::lock_guard lock(TableMutex());
            if (AcquireLocked(handle) == nullptr) return false;
        }
        m = ProtectMapping(entry.protected_mapping, handle);
        if (m == nullptr || !m->live()) {
            entry.Forget();
            errno = ENOENT;
            return false;
        }
    }
    entry.Keep(*m);
    return ReadLive(*m, offset, out, bytes);
}

}  // namespace

// The thread's entry for the block, if it keeps the block's mapping, and the copy. False
// whenever anything is out of the ordinary (no hazard slot on this thread yet, no entry for the
// block, the block dead, a range that does not fit, a write published during the copy), and
// then the whole way decides. Inlined into the plug-ins by link-time optimisation.
bool GlobalReadAtOnce(HGLOBAL handle, std::uint32_t offset, void *out, std::uint32_t bytes) {
    const HazardSlot *slot = detail::ThisThreadSlot();
    if (slot == nullptr) return false;
    const CachedBlock &entry = slot->EntryOf(handle);
    if (entry.handle != handle) return false;
    const SegmentHeader &header = entry.header();
    // The range's end as a difference, which cannot overflow: a 64-bit sum costs 32-bit x86
    // an add-with-carry pair and the registers it takes.
    return bytes <= entry.data_bytes && offset <= entry.data_bytes - bytes &&
           header.live.load(std::memory_order_acquire) == 1 &&
           CopyPublished(header, entry.copies, offset, out, bytes);
}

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
    if (GlobalReadAtOnce(handle, offset, out, bytes)) [[likely]]
        return true;
    return ReadTheWholeWay(handle, offset, out, bytes);
}
