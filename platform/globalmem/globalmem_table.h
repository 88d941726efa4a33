// This process's mappings of blocks, one per handle, and the rule for when one may be unmapped.
// Internal to the global memory layer.
//
// Readers find a mapping without a lock and protect it for the length of one read with a
// hazard slot of their thread. Everything else happens under TableMutex(): opening, retiring
// (taking a mapping out of the table) and unmapping, which waits until no slot protects the
// mapping and no writer has it pinned.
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

// What a reader's protection is made of; see globalmem_table.cpp.
struct alignas(64) HazardSlot {
    std::atomic<const Mapping *> protected_mapping{nullptr};
    std::atomic<bool> in_use{false};
    HazardSlot *next = nullptr;
    // The backend's mark of the thread holding the slot (MarkOfThisThread), where a thread
    // that has ended gives its slot to the next thread that claims one; null where the
    // thread's end gives the slot back itself.
    std::atomic<void *> owner{nullptr};
};

namespace detail {
extern std::atomic<Mapping *> g_table[65536];
extern std::atomic<bool> g_readers_fence;
HazardSlot *ClaimSlot();
// ThisThreadSlot() and SetThisThreadSlot(), the calling thread's slot: in the backend's
// globalmem_thread_slot.h.
}  // namespace detail

// A reader's protection of one mapping for the length of one read: inline, since it is on
// every GETMAPCOLOR.
class ReadGuard {
  public:
    explicit ReadGuard(HGLOBAL handle) {
        HazardSlot *slot = detail::ThisThreadSlot();
        slot_ = slot != nullptr ? slot : detail::ClaimSlot();
        const Mapping *m = detail::g_table[handle].load(std::memory_order_acquire);
        while (m != nullptr) {
            slot_->protected_mapping.store(m, std::memory_order_relaxed);
            if (detail::g_readers_fence.load(std::memory_order_relaxed)) {
                std::atomic_thread_fence(std::memory_order_seq_cst);
            } else {
                std::atomic_signal_fence(std::memory_order_seq_cst);
            }
            const Mapping *again = detail::g_table[handle].load(std::memory_order_acquire);
            if (again == m) break;
            m = again;
        }
        mapping_ = m;
    }
    ~ReadGuard() { slot_->protected_mapping.store(nullptr, std::memory_order_release); }
    ReadGuard(const ReadGuard &) = delete;
    ReadGuard &operator=(const ReadGuard &) = delete;
    // The protected mapping, or nullptr when none is cached.
    const Mapping *mapping() const { return mapping_; }

  private:
    HazardSlot *slot_;
    const Mapping *mapping_;
};

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_TABLE_H
