// The layout of a block's shared memory, the same on every system: a 64-byte header, then the
// two copies of the block. Internal to the global memory layer; tests use it to build hostile
// segments.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_HEADER_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_HEADER_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dz::globalmem {

inline constexpr std::uint32_t kSegmentMarker = 0x4d47'5a44;  // "DZGM" in memory order
inline constexpr std::uint32_t kSegmentVersion = 2;

// The first 64 bytes of a segment. Every version of the layer keeps the marker and the version
// in the first eight bytes, so that any version can tell a block of another one.
struct SegmentHeader {
    std::uint32_t marker;
    std::uint32_t version;
    std::uint32_t data_bytes;
    std::uint32_t flags;
    std::uint64_t serial;
    std::uint64_t owner_token;  // names the owner's liveness token
    std::int64_t owner_pid;     // as the owner saw it; for people and tests, never for liveness
    // 1 from the moment the block is complete until it is freed or reclaimed.
    std::atomic<std::uint32_t> live;
    std::uint32_t reserved0;
    // Writes published so far; copy (generation & 1) is the current one.
    std::atomic<std::uint64_t> generation;
    std::uint8_t reserved[8];
};
static_assert(sizeof(SegmentHeader) == 64);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
inline constexpr std::size_t kHeaderBytes = sizeof(SegmentHeader);

// The two copies of the block follow the header, each on a 16-byte boundary.
constexpr std::size_t CopyStride(std::uint32_t data_bytes) {
    return (std::size_t{data_bytes} + 15) & ~std::size_t{15};
}
constexpr std::size_t SegmentBytes(std::uint32_t data_bytes) {
    return kHeaderBytes + 2 * CopyStride(data_bytes);
}

// A new block's header, written by its creator before anyone may trust it, then marked live.
inline void WriteNewHeader(SegmentHeader &header, unsigned flags, std::uint32_t data_bytes,
                           std::uint64_t serial, std::uint64_t owner_token,
                           std::int64_t owner_pid) {
    header.marker = kSegmentMarker;
    header.version = kSegmentVersion;
    header.data_bytes = data_bytes;
    header.flags = flags;
    header.serial = serial;
    header.owner_token = owner_token;
    header.owner_pid = owner_pid;
    header.generation.store(0, std::memory_order_relaxed);
    header.live.store(1, std::memory_order_release);
}

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_HEADER_H
