// The calls that are the same on every system, around each system's write lock.
#include <cerrno>
#include <mutex>

#include "globalmem.h"
#include "globalmem_copies.h"
#include "globalmem_system.h"
#include "globalmem_table.h"

using namespace dz::globalmem;

void *dz::globalmem::GlobalLock(HGLOBAL handle) {
    Mapping *m;
    {
        std::lock_guard lock(TableMutex());
        m = AcquireLocked(handle);
        if (m == nullptr) return nullptr;
        // The pin keeps the mapping alive while the write lock is awaited without the table mutex;
        // on success it stays until GlobalUnlock.
        ++m->pins;
    }
    WriterHold hold;
    int error = TakeWriteLock(*m, hold);
    // Only now is the answer final: the block may have been freed while we waited.
    if (error == 0 && !m->live()) {
        DropWriteLock(hold);
        error = ENOENT;
    }
    std::lock_guard lock(TableMutex());
    if (error != 0) {
        --m->pins;
        UnmapUnusedLocked();
        // Set last, since the cleanup above may itself change errno.
        errno = error;
        return nullptr;
    }
    m->writer = hold;
    return BeginWrite(*m);
}

bool dz::globalmem::GlobalUnlock(HGLOBAL handle) {
    if (handle == 0) return false;
    std::lock_guard lock(TableMutex());
    Mapping *m = CachedLocked(handle);
    // The handle may already name a newer block while a write to the old one is still open; its
    // mapping is then among the retired ones.
    if (m == nullptr || !m->writer.held()) m = RetiredWriterLocked(handle);
    if (m == nullptr) return false;
    // Must come before the lock is dropped, or the next writer would start from the old state.
    // With generation 6, copy 0 is published and copy 1 was written; storing 7 switches readers to
    // copy 1.
    Publish(*m);
    DropWriteLock(m->writer);
    --m->pins;
    UnmapUnusedLocked();
    return true;
}

std::uint32_t dz::globalmem::GlobalSize(HGLOBAL handle) {
    std::lock_guard lock(TableMutex());
    const Mapping *m = AcquireLocked(handle);
    return m == nullptr ? 0 : m->data_bytes;
}

std::uint64_t dz::globalmem::GlobalSerial(HGLOBAL handle) {
    std::lock_guard lock(TableMutex());
    const Mapping *m = AcquireLocked(handle);
    return m == nullptr ? 0 : m->header().serial;
}
