// Global memory on POSIX shared memory: the calls that differ from system to system.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "globalmem.h"
#include "globalmem_copies.h"
#include "globalmem_folder.h"
#include "globalmem_handles.h"
#include "globalmem_owner.h"
#include "globalmem_segment.h"
#include "globalmem_system.h"
#include "globalmem_table.h"

namespace dz::globalmem {
namespace {

bool g_swept = false;  // this copy of the layer swept the user's segments once

}  // namespace

// The segment open and flock'ed. The wait is bounded by the clock: counted sleeps alone would
// add up to more, each taking longer than asked.
int TakeWriteLock(const Mapping &m, WriterHold &hold) {
    const std::string name = SegmentName(m.handle);
    const int fd = OpenInFolder(name, O_RDWR);
    if (fd < 0) return ENOENT;
    Backoff backoff = Backoff::For(kWriteLockWait);
    int error = 0;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error = errno;
            break;
        }
        if (!backoff.wait()) {
            error = EBUSY;
            break;
        }
    }
    // The flock must be on the block this process maps, not on a newer block under the name.
    if (error == 0 && !IsSegmentFile(fd, m.segment)) error = ENOENT;
    if (error != 0) {
        close(fd);
        return error;
    }
    hold.fd = fd;
    return 0;
}

void DropWriteLock(WriterHold &hold) {
    close(hold.fd);  // drops the flock
    hold.fd = -1;
}

}  // namespace dz::globalmem

using namespace dz::globalmem;

HGLOBAL dz::globalmem::GlobalAlloc(unsigned flags, std::uint32_t bytes) {
    if (bytes > GlobalMaxBytes) {
        errno = EINVAL;
        return 0;
    }
    std::lock_guard lock(TableMutex());
    if (!g_swept) {
        g_swept = true;
        SweepDeadSegments();
    }
    const std::uint64_t token = OwnToken();
    if (token == 0) return 0;
    return AllocateLocked(bytes, [&](HGLOBAL handle) {
        const std::string name = SegmentName(handle);
        MappedSegment segment = CreateSegment(name, flags, bytes, token);
        // A name left by a process that has ended is taken back; a live block, or anything
        // else under the name, keeps it.
        if (segment.error == EEXIST && TryReclaim(handle))
            segment = CreateSegment(name, flags, bytes, token);
        return segment;
    });
}

HGLOBAL dz::globalmem::GlobalFree(HGLOBAL handle) {
    if (handle == 0) return handle;
    std::lock_guard lock(TableMutex());
    Mapping *m = CachedLocked(handle);
    if (m == nullptr || !m->owned) return handle;
    m->header().live.store(0, std::memory_order_release);
    const std::string name = SegmentName(handle);
    const int fd = OpenInFolder(name, O_RDONLY);
    if (fd >= 0) {
        if (IsSegmentFile(fd, m->segment)) UnlinkInFolder(name);
        close(fd);
    }
    RetireLocked(m);
    return 0;
}

std::string dz::globalmem::GlobalFolderProblem() {
    return FolderProblem();
}

std::string dz::globalmem::GlobalFolder() {
    return FolderPath();
}
