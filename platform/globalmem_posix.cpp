// Global memory on POSIX shared memory: the calls, and how GlobalAlloc chooses a number.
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
#include "globalmem_table.h"

namespace dz::globalmem {
namespace {

HGLOBAL g_next_handle = 0;  // under TableMutex()
bool g_swept = false;       // this copy of the layer swept the user's segments once

// Numbers are tried from a random start, so that processes rarely meet on the same one.
HGLOBAL NextCandidate() {
    if (g_next_handle == 0) g_next_handle = static_cast<HGLOBAL>(1 + RandomNonZero() % 65535);
    const HGLOBAL h = g_next_handle;
    g_next_handle = h == 65535 ? 1 : static_cast<HGLOBAL>(h + 1);
    return h;
}

// The segment of `m` open and flock'ed for writing, or -1 with errno. The wait is bounded by
// the clock at one second (sleeps alone would add up to more, each taking longer than asked):
// writers hold the flock only for one write, and a dead one's goes with it.
int LockForWriting(const Mapping &m) {
    const std::string name = SegmentName(m.handle);
    const int fd = OpenInFolder(name, O_RDWR);
    if (fd < 0) {
        errno = ENOENT;
        return -1;
    }
    Backoff backoff = Backoff::For(1'000'000'000L);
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
    // Only now is the answer final: the flock must be on the block this process maps, and the
    // block may have been freed (or the name given to another block) while we waited.
    if (error == 0 && (!IsSegmentFile(fd, m.segment) || !m.live())) error = ENOENT;
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

bool WaitForNextCopy(int retries) {
    Backoff backoff(1000, retries - 1);
    if (backoff.wait()) return true;
    errno = EBUSY;
    return false;
}

void SetNextHandle(HGLOBAL handle) {
    std::lock_guard lock(TableMutex());
    g_next_handle = handle;
}

}  // namespace dz::globalmem

using namespace dz::globalmem;

HGLOBAL GlobalAlloc(unsigned flags, std::uint32_t bytes) {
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
    for (int tries = 0; tries < 65535; ++tries) {
        const HGLOBAL handle = NextCandidate();
        const Mapping *known = CachedLocked(handle);
        if (known != nullptr && known->owned) continue;
        const std::string name = SegmentName(handle);
        MappedSegment segment = CreateSegment(name, flags, bytes, token);
        if (segment.error == EEXIST && TryReclaim(handle))
            segment = CreateSegment(name, flags, bytes, token);
        if (segment.error == EEXIST) continue;  // a live block, or anything else under the name
        if (segment.error != 0) {
            errno = segment.error;
            return 0;
        }
        InstallLocked(new Mapping{handle, segment, bytes, true});
        return handle;
    }
    errno = EEXIST;  // every number is taken
    return 0;
}

void *GlobalLock(HGLOBAL handle) {
    Mapping *m;
    {
        std::lock_guard lock(TableMutex());
        m = AcquireLocked(handle);
        if (m == nullptr) return nullptr;
        ++m->pins;
    }
    const int fd = LockForWriting(*m);
    std::lock_guard lock(TableMutex());
    if (fd < 0) {
        const int error = errno;
        --m->pins;
        UnmapUnusedLocked();
        errno = error;
        return nullptr;
    }
    m->writer_fd = fd;
    return BeginWrite(*m);
}

bool GlobalUnlock(HGLOBAL handle) {
    if (handle == 0) return false;
    std::lock_guard lock(TableMutex());
    Mapping *m = CachedLocked(handle);
    if (m == nullptr || m->writer_fd < 0) m = RetiredWriterLocked(handle);
    if (m == nullptr) return false;
    Publish(*m);
    close(m->writer_fd);  // drops the flock
    m->writer_fd = -1;
    --m->pins;
    UnmapUnusedLocked();
    return true;
}

namespace dz::globalmem {
namespace {

// A read from a mapping that a ReadGuard protects and that was live when it was taken.
bool ReadLive(const Mapping &m, std::uint32_t offset, void *out, std::uint32_t bytes) {
    if (offset > m.data_bytes || bytes > m.data_bytes - offset) {
        errno = EINVAL;
        return false;
    }
    return ReadPublished(m, offset, out, bytes);
}

// The whole way: with a hazard slot claimed on a thread's first read, the block mapped on its
// first read in this process, retries while writes are published, and errno on failure.
[[gnu::noinline, gnu::cold]] bool ReadTheWholeWay(HGLOBAL handle, std::uint32_t offset, void *out,
                                                  std::uint32_t bytes) {
    {
        const ReadGuard guard(handle);
        const Mapping *m = guard.mapping();
        if (m != nullptr && m->live()) return ReadLive(*m, offset, out, bytes);
    }
    // Not mapped yet, or the block behind the cached mapping died: map it (again), once.
    {
        std::lock_guard lock(TableMutex());
        if (AcquireLocked(handle) == nullptr) return false;
    }
    const ReadGuard guard(handle);
    const Mapping *m = guard.mapping();
    if (m == nullptr || !m->live()) {
        errno = ENOENT;
        return false;
    }
    return ReadLive(*m, offset, out, bytes);
}

// One try that calls nothing, for the reads of every point: false whenever anything is out of
// the ordinary (no hazard slot on this thread yet, the block not mapped or not live, a range
// that does not fit, a write published during the copy), and then the whole way decides.
inline bool ReadAtOnce(HGLOBAL handle, std::uint32_t offset, void *out, std::uint32_t bytes) {
    if (detail::t_slot == nullptr) return false;
    const ReadGuard guard(handle);
    const Mapping *m = guard.mapping();
    return m != nullptr && m->live() && offset <= m->data_bytes &&
           bytes <= m->data_bytes - offset && CopyPublished(*m, offset, out, bytes);
}

}  // namespace
}  // namespace dz::globalmem

bool GlobalRead(HGLOBAL handle, std::uint32_t offset, void *out, std::uint32_t bytes) {
    if (ReadAtOnce(handle, offset, out, bytes)) [[likely]]
        return true;
    return ReadTheWholeWay(handle, offset, out, bytes);
}

HGLOBAL GlobalFree(HGLOBAL handle) {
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

std::uint32_t GlobalSize(HGLOBAL handle) {
    std::lock_guard lock(TableMutex());
    const Mapping *m = AcquireLocked(handle);
    return m == nullptr ? 0 : m->data_bytes;
}

std::uint64_t GlobalSerial(HGLOBAL handle) {
    std::lock_guard lock(TableMutex());
    const Mapping *m = AcquireLocked(handle);
    return m == nullptr ? 0 : m->header().serial;
}

std::string GlobalFolderProblem() {
    return FolderProblem();
}
