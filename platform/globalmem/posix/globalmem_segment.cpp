// Segment names, checks and creation.
#include "globalmem_segment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "globalmem_folder.h"
#include "globalmem_system.h"

namespace dz::globalmem {

std::string SegmentName(HGLOBAL handle) {
    return "block." + std::to_string(handle);
}

std::string TokenName(std::uint64_t token) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, token);
    return std::string("owner.").append(hex);
}

std::uint64_t RandomNonZero() {
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, 0) != sizeof bits) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        bits = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
               static_cast<std::uint64_t>(now.tv_sec) ^
               (static_cast<std::uint64_t>(getpid()) << 44);
    }
    return bits | 1;
}

bool IsPrivateFile(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 07777) == 0600;
}

bool IsSegmentFile(int fd, const MappedSegment &segment) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_dev == segment.device && st.st_ino == segment.inode;
}

namespace {

// The length of the segment open on `fd` if it may be mapped as one of ours: a private file of
// this user with our marker, our version and a length a block can have; 0 with *error otherwise.
std::size_t TrustedLength(int fd, int *error) {
    struct stat st {};
    std::uint32_t tag[2] = {};
    if (!IsPrivateFile(fd) || fstat(fd, &st) != 0) {
        *error = EACCES;
    } else if (pread(fd, tag, sizeof tag, 0) != static_cast<ssize_t>(sizeof tag) ||
               tag[0] != kSegmentMarker) {
        *error = EBADMSG;
    } else if (tag[1] != kSegmentVersion) {
        *error = EPROTONOSUPPORT;
    } else if (st.st_size < static_cast<off_t>(kHeaderBytes) ||
               st.st_size > static_cast<off_t>(SegmentBytes(GlobalMaxBytes))) {
        *error = EBADMSG;
    } else {
        return static_cast<std::size_t>(st.st_size);
    }
    return 0;
}

// Maps `length` bytes of the segment open on `fd`, and keeps the mapping only if its header
// agrees with that length (another opener may have been reading a half-written header).
MappedSegment MapTrusted(int fd, std::size_t length) {
    MappedSegment segment;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        segment.error = errno;
        return segment;
    }
    void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        segment.error = errno;
        return segment;
    }
    segment = {static_cast<SegmentHeader *>(base), length, st.st_dev, st.st_ino, 0};
    const std::uint32_t bytes = segment.header->data_bytes;
    if (bytes > GlobalMaxBytes || SegmentBytes(bytes) != length) {
        UnmapSegment(segment);
        segment = {};
        segment.error = EBADMSG;
    }
    return segment;
}

// A new name in the folder, created and claimed under its flock; -1 with *error (EEXIST when
// a sweeper took the empty file for a dead creator's and unlinked it before the flock).
int CreateClaimed(const std::string &name, int *error) {
    const int fd = OpenInFolder(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !NameNamesFile(name, fd)) {
        close(fd);
        *error = EEXIST;
        return -1;
    }
    return fd;
}

// Mode 0600 whatever the umask took away (openers insist on it exactly), the pages reserved
// before anything touches them (on a full file system a store to a sparse page would raise
// SIGBUS instead of an error), then the mapping; 0 or the errno.
int ReserveAndMap(int fd, std::size_t length, struct stat *st, void **base) {
    if (fchmod(fd, 0600) != 0 || fstat(fd, st) != 0) return errno;
    if (const int error = posix_fallocate(fd, 0, static_cast<off_t>(length)); error != 0)
        return error;
    *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return *base == MAP_FAILED ? errno : 0;
}

}  // namespace

MappedSegment OpenSegment(const std::string &name) {
    MappedSegment segment;
    const int fd = OpenInFolder(name, O_RDWR);
    if (fd < 0) {
        // A folder that is not safe says why; anything else under the name is not a block.
        const int error = errno;
        segment.error = FolderFd() < 0 ? errno : error == ENOENT ? ENOENT : EACCES;
        return segment;
    }
    int error = 0;
    const std::size_t length = TrustedLength(fd, &error);
    if (length == 0) {
        segment.error = error;
    } else {
        segment = MapTrusted(fd, length);
    }
    close(fd);
    return segment;
}

MappedSegment CreateSegment(const std::string &name, unsigned flags, std::uint32_t bytes,
                            std::uint64_t owner_token) {
    MappedSegment segment;
    const int fd = CreateClaimed(name, &segment.error);
    if (fd < 0) return segment;
    const std::size_t length = SegmentBytes(bytes);
    struct stat st {};
    void *base = MAP_FAILED;
    if (const int error = ReserveAndMap(fd, length, &st, &base); error != 0) {
        UnlinkInFolder(name);
        close(fd);
        segment.error = error;
        return segment;
    }
    auto *header = static_cast<SegmentHeader *>(base);
    WriteNewHeader(*header, flags, bytes, RandomNonZero(), owner_token, getpid());
    // From now on the owner's token speaks for the block. The mapping holds the open file
    // description, and with it the flock, beyond the close: unlock explicitly.
    flock(fd, LOCK_UN);
    close(fd);
    return {header, length, st.st_dev, st.st_ino, 0};
}

MappedSegment OpenSegmentOf(HGLOBAL handle) {
    return OpenSegment(SegmentName(handle));
}

void UnmapSegment(const MappedSegment &segment) {
    if (segment.header != nullptr) munmap(segment.header, segment.length);
}

}  // namespace dz::globalmem
