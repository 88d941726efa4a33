// The segment behind a block on POSIX: a file in the user's block folder (a tmpfs), mapped
// MAP_SHARED, its names, and the checks that come before trusting one. Internal to the global
// memory layer; tests use it to build hostile segments.
//
// The block's write lock is the segment's flock, taken exclusively: a writer that dies loses it
// with its descriptor. Not covered: another process of the same user that truncates a live
// segment makes readers fault (SIGBUS).
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_SEGMENT_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_SEGMENT_H

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "globalmem.h"
#include "globalmem_header.h"

namespace dz::globalmem {

// "block.<handle>": one name per handle in the user's block folder.
std::string SegmentName(HGLOBAL handle);
// "owner.<16 hex digits>": a liveness token, in the same folder.
std::string TokenName(std::uint64_t token);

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

// What a writer holds between GlobalLock and GlobalUnlock: the segment open and flock'ed.
struct WriterHold {
    int fd = -1;
    bool held() const { return fd >= 0; }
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

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_SEGMENT_H
