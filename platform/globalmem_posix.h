// The POSIX shared-memory segment behind a global memory block: its name, its bookkeeping
// header and the owner checks. Internal to the layer; tests use it to build hostile segments.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_POSIX_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_POSIX_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "globalmem.h"

namespace dz::globalmem {

inline constexpr std::uint32_t kSegmentMarker = 0x4d47'5a44;  // "DZGM" in memory order
inline constexpr std::uint32_t kSegmentVersion = 1;

// The first 64 bytes of a segment; the block's data follows at kDataOffset, so the data is
// exactly the block's layout from offset 0.
struct SegmentHeader {
    std::uint32_t marker;
    std::uint32_t version;
    std::uint32_t data_bytes;
    std::uint32_t flags;
    std::uint64_t serial;
    std::int64_t owner_pid;
    std::uint64_t owner_start;  // the owner's start time in clock ticks since boot
    // 1 from the moment the block is complete until it is freed or reclaimed.
    std::atomic<std::uint32_t> live;
    // Even while nobody writes; a writer makes it odd, writes, and makes it even again.
    std::atomic<std::uint32_t> sequence;
    std::uint8_t reserved[16];
};
static_assert(sizeof(SegmentHeader) == 64);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
inline constexpr std::size_t kDataOffset = sizeof(SegmentHeader);

// "/dozidadad-gm.<uid>.<handle>": one name per user and handle.
std::string SegmentName(HGLOBAL handle);

// The start time of a running process (field 22 of /proc/PID/stat), or 0 if there is none.
std::uint64_t ProcessStartTime(pid_t pid);

// Handles of the live segments of this user whose owner is `pid`, found in /dev/shm.
std::vector<HGLOBAL> BlocksOwnedBy(pid_t pid);

// Handles of the live segments of this user whose owner no longer runs.
std::vector<HGLOBAL> OrphanedBlocks();

// Makes GlobalAlloc try `handle` first (tests use it to meet a prepared segment).
void SetNextHandle(HGLOBAL handle);

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_POSIX_H
