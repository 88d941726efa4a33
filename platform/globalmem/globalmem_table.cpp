// The mapping table and hazard slots.
//
// A reader publishes the mapping it is about to use in an entry of its thread's slot, then checks
// that the table still holds it. The unmapper takes the mapping out of the table, makes every
// thread of the process pass a full memory barrier (BarrierAllThreads, as the system gives it),
// and only then reads the slots: a reader either saw the table change and let go, or its entry
// is visible. So readers need no barrier instruction of their own. Where the system cannot do
// that, readers fall back to a full fence.
//
// An entry keeps its mapping past the read, until its thread reads another block under that
// entry, finds the block dead, or ends: so a thread's next read of the block needs no store and
// no second look at the table, and what a retired mapping waits for is its readers' next read,
// not the end of one. Each thread keeps at most kCachedBlocks mappings that way; a thread that
// retires a mapping itself (GlobalFree, a dead block met again) lets go of its own entry first.
#include "globalmem_table.h"

#include <cerrno>

#include "globalmem_system.h"

namespace dz::globalmem {

namespace detail {
// Slot h holds this process's mapping of block h, published with release stores.
std::atomic<Mapping *> g_table[65536] = {};
std::atomic<bool> g_readers_fence{false};
}  // namespace detail

using detail::g_readers_fence;
using detail::g_table;

namespace {

std::mutex g_mutex;
Mapping *g_retired = nullptr;

// Slots are never freed; a thread that ends gives its slot back for the next one to take. The
// first ones come from a static pool, so that a library unloaded at exit leaves nothing behind.
std::atomic<HazardSlot *> g_slots{nullptr};
constexpr int kPooledSlots = 256;
HazardSlot g_slot_pool[kPooledSlots];
std::atomic<int> g_pooled{0};

enum class FenceMode { kUnknown, kAllThreads, kFullFence };
FenceMode g_fence_mode = FenceMode::kUnknown;  // under g_mutex

// Decided before the first mapping is published, so every reader sees the final choice.
void ChooseFenceModeLocked() {
    if (g_fence_mode != FenceMode::kUnknown) return;
    if (CanBarrierAllThreads()) {
        g_fence_mode = FenceMode::kAllThreads;
    } else {
        g_fence_mode = FenceMode::kFullFence;
        g_readers_fence.store(true, std::memory_order_relaxed);
    }
}

bool IsProtected(const Mapping *mapping) {
    for (HazardSlot *s = g_slots.load(std::memory_order_acquire); s != nullptr; s = s->next) {
        for (const CachedBlock &c : s->cached) {
            if (c.protected_mapping.load(std::memory_order_acquire) == mapping) return true;
        }
    }
    return false;
}

void Unmap(Mapping *mapping) {
    UnmapSegment(mapping->segment);
    delete mapping;
}

}  // namespace

HazardSlot *detail::ClaimSlot() {
    void *self = detail::MarkOfThisThread();
    if (HazardSlot *taken =
            detail::TakeOverSlotOfEndedThread(g_slots.load(std::memory_order_acquire), self)) {
        detail::SetThisThreadSlot(taken);
        return taken;
    }
    HazardSlot *slot = g_slots.load(std::memory_order_acquire);
    for (; slot != nullptr; slot = slot->next) {
        bool free = false;
        if (!slot->in_use.load(std::memory_order_relaxed) &&
            slot->in_use.compare_exchange_strong(free, true, std::memory_order_acquire))
            break;
    }
    if (slot == nullptr) {
        const int pooled = g_pooled.fetch_add(1, std::memory_order_relaxed);
        slot = pooled < kPooledSlots ? &g_slot_pool[pooled] : new HazardSlot;
        slot->in_use.store(true, std::memory_order_relaxed);
        slot->next = g_slots.load(std::memory_order_relaxed);
        while (!g_slots.compare_exchange_weak(slot->next, slot, std::memory_order_release)) {
        }
    }
    detail::HoldSlotForThread(*slot, self);
    detail::SetThisThreadSlot(slot);
    return slot;
}

std::mutex &TableMutex() {
    return g_mutex;
}

Mapping *CachedLocked(HGLOBAL handle) {
    return g_table[handle].load(std::memory_order_relaxed);
}

void InstallLocked(Mapping *mapping) {
    ChooseFenceModeLocked();
    if (Mapping *old = CachedLocked(mapping->handle)) RetireLocked(old);
    g_table[mapping->handle].store(mapping, std::memory_order_release);
}

Mapping *AcquireLocked(HGLOBAL handle) {
    if (handle == 0) {
        errno = ENOENT;
        return nullptr;
    }
    if (Mapping *cached = CachedLocked(handle)) {
        if (cached->live()) return cached;
        RetireLocked(cached);
    }
    const MappedSegment segment = OpenSegmentOf(handle);
    if (segment.error != 0) {
        errno = segment.error;
        return nullptr;
    }
    if (segment.header->live.load(std::memory_order_acquire) != 1) {
        UnmapSegment(segment);
        errno = ENOENT;
        return nullptr;
    }
    auto *mapping = new Mapping{handle, segment, segment.header->data_bytes, false};
    InstallLocked(mapping);
    return mapping;
}

void RetireLocked(Mapping *mapping) {
    // This thread is inside no read: what its own entry keeps of the mapping may go at once.
    if (HazardSlot *own = detail::ThisThreadSlot()) {
        CachedBlock &entry = own->EntryOf(mapping->handle);
        if (entry.protected_mapping.load(std::memory_order_relaxed) == mapping) entry.Forget();
    }
    if (CachedLocked(mapping->handle) == mapping)
        g_table[mapping->handle].store(nullptr, std::memory_order_release);
    mapping->next_retired = g_retired;
    g_retired = mapping;
    UnmapUnusedLocked();
}

void UnmapUnusedLocked() {
    if (g_retired == nullptr) return;
    if (g_fence_mode == FenceMode::kAllThreads) {
        if (!BarrierAllThreads()) return;  // keep them for now
    } else {
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    Mapping **link = &g_retired;
    while (Mapping *m = *link) {
        if (m->pins == 0 && !IsProtected(m)) {
            *link = m->next_retired;
            Unmap(m);
        } else {
            link = &m->next_retired;
        }
    }
}

Mapping *RetiredWriterLocked(HGLOBAL handle) {
    for (Mapping *m = g_retired; m != nullptr; m = m->next_retired) {
        if (m->handle == handle && m->writer.held()) return m;
    }
    return nullptr;
}

std::size_t MappingsKept() {
    std::lock_guard lock(g_mutex);
    std::size_t kept = 0;
    for (const auto &entry : g_table) kept += entry.load(std::memory_order_relaxed) != nullptr;
    for (Mapping *m = g_retired; m != nullptr; m = m->next_retired) ++kept;
    return kept;
}

}  // namespace dz::globalmem
