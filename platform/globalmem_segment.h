// The segment behind a block: its names, its header, and the checks that come before trusting
// one. Internal to the global memory layer; tests use it to build hostile segments.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_SEGMENT_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_SEGMENT_H

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "globalmem.h"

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

// "block.<handle>": one name per handle in the user's block folder.
std::string SegmentName(HGLOBAL handle);
// "owner.<16 hex digits>": a liveness token, in the same folder.
std::string TokenName(std::uint64_t token);

// A random number, never 0.
std::uint64_t RandomNonZero();

// True if `fd` is a regular file of this user with mode 0600: the only kind the layer trusts.
bool IsPrivateFile(int fd);

// A segment mapped into this process, or the reason why not (errno values as in globalmem.h).
struct MappedSegment {
    SegmentHeader *header = nullptr;
    std::size_t length = 0;
    dev_t device = 0;
    ino_t inode = 0;
    int error = 0;
};

// True if `fd` is the file that `segment` maps.
bool IsSegmentFile(int fd, const MappedSegment &segment);

// Maps the segment `name` after checking that it is a block of this layer's version: a private
// file (IsPrivateFile), our marker and version, and a length that matches its header. The live
// flag is the caller's to check.
MappedSegment OpenSegment(const std::string &name);

// Creates the segment `name` for a block of `bytes` zero bytes, owned by `owner_token`, and
// marks it live. While it is being made it holds the segment's flock, so that no reclaimer
// takes it for a dead one. error EEXIST when the name is taken; ENOSPC when there is no memory
// for it, and then no segment is left behind.
MappedSegment CreateSegment(const std::string &name, unsigned flags, std::uint32_t bytes,
                            std::uint64_t owner_token);

void UnmapSegment(const MappedSegment &segment);

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_SEGMENT_H
