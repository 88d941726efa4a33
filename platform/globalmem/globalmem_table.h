// This process's mappings of blocks, one per handle, and the rule for when one may be unmapped.
// Internal to the global memory layer.
//
// Readers find a mapping without a lock and protect it with an entry of their thread's hazard
// slot, which keeps it from one read to the next: a thread's next read of the same block goes
// straight to the block. Everything else happens under TableMutex(): opening, retiring (taking a
// mapping out of the table) and unmapping, which waits until no entry protects the mapping and
// no writer has it pinned.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_TABLE_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_TABLE_H

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "globalmem.h"
#include "globalmem_segment.h"
#include "globalmem_thread_slot.h"

namespace dz::globalmem {

struct Mapping {
    Mapping(HGLOBAL handle, const MappedSegment &segment, std::uint32_t data_bytes, bool owned)
        : handle(handle), segment(segment), data_bytes(data_bytes), owned(owned) {}

    HGLOBAL handle;
    MappedSegment segment;
    std::uint32_t data_bytes;  // checked against the file when it was mapped
    bool owned;                // allocated by this process: only then may it free the block
    // Under TableMutex():
    int pins = 0;       // open GlobalLocks; a pinned mapping is never unmapped
    WriterHold writer;  // what this process holds while it writes the block
    Mapping *next_retired = nullptr;
    // Only the writer touches it, between GlobalLock and GlobalUnlock.
    std::uint64_t writing_generation = 0;
    // Where the two copies start, so that a reader finds the current one with one load.
    std::array<std::uint8_t *, 2> copies = {
        reinterpret_cast<std::uint8_t *>(segment.header) + kHeaderBytes,
        reinterpret_cast<std::uint8_t *>(segment.header) + kHeaderBytes + CopyStride(data_bytes)};

    SegmentHeader &header() const { return *segment.header; }
    bool live() const { return header().live.load(std::memory_order_acquire) == 1; }
    std::uint8_t *copy(std::uint64_t generation) const { return copies[generation & 1]; }
};

std::mutex &TableMutex();

// The live mapping of `handle`, mapping the block on first use and again after the cached one
// died; nullptr with errno when the number names no live block. Under TableMutex().
Mapping *AcquireLocked(HGLOBAL handle);

// The cached mapping, live or not, or nullptr. Under TableMutex().
Mapping *CachedLocked(HGLOBAL handle);

// Puts a mapping for a block just created into the table. Under TableMutex().
void InstallLocked(Mapping *mapping);

// Takes the mapping out of the table (if it is there) and unmaps it as soon as nobody uses it.
// Under TableMutex().
void RetireLocked(Mapping *mapping);

// Unmaps the retired mappings that nothing protects or pins any more. Under TableMutex().
void UnmapUnusedLocked();

// The retired mapping of `handle` that this process is writing, or nullptr. Under TableMutex().
Mapping *RetiredWriterLocked(HGLOBAL handle);

// How many mappings this process keeps, in the table and retired; for tests.
std::size_t MappingsKept();

// What a thread keeps of a block it has read, so that its next read of the block needs neither
// the table nor a store: the mapping it protects for as long as it keeps the entry (the unmapper
// reads `protected_mapping`), and where that mapping's copies lie (the header ends where the
// first one starts). Everything but `protected_mapping` is the thread's own. 32 bytes on x86-64,
// so that an entry is found with a shift.
struct CachedBlock {
    static constexpr std::uint32_t kNone = 0x10000;  // no handle is this
    std::atomic<const Mapping *> protected_mapping{nullptr};
    std::uint32_t handle = kNone;
    std::uint32_t data_bytes = 0;
    std::array<const std::uint8_t *, 2> copies = {};

    const SegmentHeader &header() const {
        return *reinterpret_cast<const SegmentHeader *>(copies[0] - kHeaderBytes);
    }

    // Lets go of the mapping: the thread is not reading it.
    void Forget() {
        handle = kNone;
        protected_mapping.store(nullptr, std::memory_order_release);
    }
    // Keeps a mapping that protected_mapping already protects.
    void Keep(const Mapping &m) {
        data_bytes = m.data_bytes;
        copies = {m.copies[0], m.copies[1]};
        handle = m.handle;
    }
};

// One thread's protections: the blocks it keeps, by handle % kCachedBlocks, so that a thread
// reading a few blocks in turn (a renderer with a few materials) keeps them all.
inline constexpr std::uint32_t kCachedBlocks = 4;
struct alignas(64) HazardSlot {
    std::array<CachedBlock, kCachedBlocks> cached;
    std::atomic<bool> in_use{false};
    HazardSlot *next = nullptr;
    // The backend's mark of the thread holding the slot (MarkOfThisThread), where a thread
    // that has ended gives its slot to the next thread that claims one; null where the
    // thread's end gives the slot back itself.
    std::atomic<void *> owner{nullptr};

    CachedBlock &EntryOf(HGLOBAL handle) { return cached[handle % kCachedBlocks]; }
    const CachedBlock &EntryOf(HGLOBAL handle) const { return cached[handle % kCachedBlocks]; }
    void ForgetAll() {
        for (CachedBlock &c : cached) c.Forget();
    }
};

namespace detail {
extern std::atomic<Mapping *> g_table[65536];
extern std::atomic<bool> g_readers_fence;
HazardSlot *ClaimSlot();
// ThisThreadSlot() and SetThisThreadSlot(), the calling thread's slot: in the backend's
// globalmem_thread_slot.h.
}  // namespace detail

// Makes `hazard` protect the mapping the table holds for `handle` and returns it, or nullptr
// (and `hazard` empty) when none is cached. The mapping stays safe to use until `hazard` is
// changed: the unmapper takes a mapping out of the table, makes every thread pass a barrier,
// and then spares whatever a hazard names (globalmem_table.cpp).
inline const Mapping *ProtectMapping(std::atomic<const Mapping *> &hazard, HGLOBAL handle) {
    const Mapping *m = detail::g_table[handle].load(std::memory_order_acquire);
    while (m != nullptr) {
        hazard.store(m, std::memory_order_relaxed);
        if (detail::g_readers_fence.load(std::memory_order_relaxed)) {
            std::atomic_thread_fence(std::memory_order_seq_cst);
        } else {
            std::atomic_signal_fence(std::memory_order_seq_cst);
        }
        const Mapping *again = detail::g_table[handle].load(std::memory_order_acquire);
        if (again == m) return m;
        m = again;
    }
    hazard.store(nullptr, std::memory_order_release);
    return nullptr;
}

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_TABLE_H
