// Global memory on POSIX shared memory. Each block is one segment, mapped once per process and
// kept in a table indexed by handle, so the per-call path (GlobalRead) is a table load, a flag
// check and a sequence-counter read, with no system call and no lock.
#include "globalmem_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DZ_CPU_RELAX() _mm_pause()
#else
#define DZ_CPU_RELAX() ((void)0)
#endif

namespace dz::globalmem {
namespace {

constexpr const char *kNamePrefix = "/dozidadad-gm.";

struct Mapping {
    HGLOBAL handle;
    SegmentHeader *header;
    std::size_t length;
    dev_t device;
    ino_t inode;
    bool owned;  // allocated by this process: only then may it free the block
    std::atomic<bool> write_locked{false};
    Mapping *next_retired = nullptr;

    std::uint8_t *data() const { return reinterpret_cast<std::uint8_t *>(header) + kDataOffset; }
};

// Slot h holds this process's mapping of block h. Entries are published with release stores
// and read with acquire loads; installing and removing them happens under g_mutex.
std::array<std::atomic<Mapping *>, 65536> g_table{};
std::mutex g_mutex;
// Mappings that went stale (their block was freed by its owner elsewhere) while threads of this
// process may still read them; they stay mapped so that such a read never faults.
Mapping *g_retired = nullptr;
HGLOBAL g_next_handle = 0;

// Waits for a busy sequence counter: spin briefly, then yield, then sleep. Returns false once
// the bound (about 100 ms) is spent: a writer that died mid-write, or one the scheduler
// kept off the processor for that long.
class Backoff {
  public:
    bool wait() {
        ++round_;
        if (round_ < 128) {
            DZ_CPU_RELAX();
        } else if (round_ < 256) {
            sched_yield();
        } else if (round_ < 256 + 1000) {
            timespec pause{0, 100'000};
            nanosleep(&pause, nullptr);
        } else {
            return false;
        }
        return true;
    }

  private:
    int round_ = 0;
};

std::uint64_t RandomBits() {
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, 0) != sizeof bits) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        bits = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
               static_cast<std::uint64_t>(now.tv_sec) ^
               (static_cast<std::uint64_t>(getpid()) << 44);
    }
    return bits;
}

HGLOBAL NextCandidate() {
    if (g_next_handle == 0) g_next_handle = static_cast<HGLOBAL>(1 + RandomBits() % 65535);
    HGLOBAL h = g_next_handle;
    g_next_handle = h == 65535 ? 1 : static_cast<HGLOBAL>(h + 1);
    return h;
}

// Maps an existing segment after checking that it is ours and well formed: a regular object
// of this user with mode 0600, large enough for its header, with our marker and a matching
// size. Anything else is refused without being trusted.
Mapping *OpenChecked(HGLOBAL handle, const std::string &name, bool require_live) {
    int fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 07777) != 0600 || st.st_size < static_cast<off_t>(kDataOffset) ||
        st.st_size > static_cast<off_t>(kDataOffset + GlobalMaxBytes)) {
        close(fd);
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(st.st_size);
    void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (base == MAP_FAILED) return nullptr;
    auto *header = static_cast<SegmentHeader *>(base);
    if (header->marker != kSegmentMarker || header->version != kSegmentVersion ||
        header->data_bytes != length - kDataOffset ||
        (require_live && header->live.load(std::memory_order_acquire) != 1)) {
        munmap(base, length);
        return nullptr;
    }
    return new Mapping{handle, header, length, st.st_dev, st.st_ino, false};
}

void Unmap(Mapping *m) {
    munmap(m->header, m->length);
    delete m;
}

// True if the segment `name` still is the object that `m` maps.
bool NameStillMaps(const std::string &name, const Mapping &m) {
    int fd = shm_open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st {};
    const bool same = fstat(fd, &st) == 0 && st.st_dev == m.device && st.st_ino == m.inode;
    close(fd);
    return same;
}

bool OwnerRuns(const SegmentHeader &header) {
    if (header.owner_pid <= 0 || header.owner_pid > INT32_MAX) return false;
    const std::uint64_t start = ProcessStartTime(static_cast<pid_t>(header.owner_pid));
    return start != 0 && start == header.owner_start;
}

// A segment whose owner no longer runs (its pid is gone or now names a later process) is
// unlinked so that its number can be used again. The flock keeps two reclaimers from both
// unlinking: whoever comes second finds the name mapping a different object and leaves it.
bool TryReclaim(HGLOBAL handle) {
    const std::string name = SegmentName(handle);
    Mapping *stale = OpenChecked(handle, name, false);
    if (stale == nullptr) return false;
    bool reclaimed = false;
    if (!OwnerRuns(*stale->header)) {
        int fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd >= 0 && flock(fd, LOCK_EX) == 0) {
            struct stat st {};
            if (fstat(fd, &st) == 0 && st.st_ino == stale->inode && st.st_dev == stale->device &&
                NameStillMaps(name, *stale)) {
                stale->header->live.store(0, std::memory_order_release);
                reclaimed = shm_unlink(name.c_str()) == 0;
            }
            flock(fd, LOCK_UN);
        }
        if (fd >= 0) close(fd);
    }
    Unmap(stale);
    return reclaimed;
}

// The current mapping of a live block, opening it on first use and again after the block
// behind a cached mapping was freed.
Mapping *Acquire(HGLOBAL handle) {
    if (handle == 0) return nullptr;
    Mapping *m = g_table[handle].load(std::memory_order_acquire);
    if (m != nullptr && m->header->live.load(std::memory_order_acquire) == 1) return m;

    std::lock_guard lock(g_mutex);
    m = g_table[handle].load(std::memory_order_acquire);
    if (m != nullptr) {
        if (m->header->live.load(std::memory_order_acquire) == 1) return m;
        g_table[handle].store(nullptr, std::memory_order_release);
        m->next_retired = g_retired;
        g_retired = m;
    }
    m = OpenChecked(handle, SegmentName(handle), true);
    if (m != nullptr) g_table[handle].store(m, std::memory_order_release);
    return m;
}

Mapping *Create(HGLOBAL handle, unsigned flags, std::uint32_t bytes) {
    const std::string name = SegmentName(handle);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    const std::size_t length = kDataOffset + bytes;
    void *base = MAP_FAILED;
    struct stat st {};
    // The umask may have taken bits away; 0600 exactly is what openers insist on.
    if (fchmod(fd, 0600) == 0 && ftruncate(fd, static_cast<off_t>(length)) == 0 &&
        fstat(fd, &st) == 0) {
        base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (base == MAP_FAILED) {
        shm_unlink(name.c_str());
        return nullptr;
    }
    auto *header = static_cast<SegmentHeader *>(base);
    header->marker = kSegmentMarker;
    header->version = kSegmentVersion;
    header->data_bytes = bytes;
    header->flags = flags;
    header->serial = RandomBits() | 1;
    header->owner_pid = getpid();
    header->owner_start = ProcessStartTime(getpid());
    header->live.store(1, std::memory_order_release);
    return new Mapping{handle, header, length, st.st_dev, st.st_ino, true};
}

}  // namespace

std::string SegmentName(HGLOBAL handle) {
    return kNamePrefix + std::to_string(geteuid()) + "." + std::to_string(handle);
}

std::uint64_t ProcessStartTime(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE *f = std::fopen(path, "re");
    if (f == nullptr) return 0;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The command name in field 2 may hold blanks and parentheses; fields after the last ')'
    // are plain numbers, and the start time is the 20th of them.
    const char *p = std::strrchr(buf, ')');
    if (p == nullptr) return 0;
    for (int field = 0; field < 20 && p != nullptr; ++field) p = std::strchr(p + 1, ' ');
    if (p == nullptr) return 0;
    return std::strtoull(p + 1, nullptr, 10);
}

namespace {

// The live segments of this user in /dev/shm that `keep` accepts.
template <class Predicate>
std::vector<HGLOBAL> ScanBlocks(Predicate keep) {
    std::vector<HGLOBAL> found;
    const std::string prefix = std::string(kNamePrefix + 1) + std::to_string(geteuid()) + ".";
    DIR *dir = opendir("/dev/shm");
    if (dir == nullptr) return found;
    while (const dirent *entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const unsigned long number = std::strtoul(entry->d_name + prefix.size(), nullptr, 10);
        if (number == 0 || number > 65535) continue;
        const auto handle = static_cast<HGLOBAL>(number);
        if (Mapping *m = OpenChecked(handle, std::string("/").append(entry->d_name), true)) {
            if (keep(*m->header)) found.push_back(handle);
            Unmap(m);
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

std::vector<HGLOBAL> BlocksOwnedBy(pid_t pid) {
    return ScanBlocks([pid](const SegmentHeader &h) { return h.owner_pid == pid; });
}

std::vector<HGLOBAL> OrphanedBlocks() {
    return ScanBlocks([](const SegmentHeader &h) { return !OwnerRuns(h); });
}

void SetNextHandle(HGLOBAL handle) {
    std::lock_guard lock(g_mutex);
    g_next_handle = handle;
}

}  // namespace dz::globalmem

using namespace dz::globalmem;

HGLOBAL GlobalAlloc(unsigned flags, std::uint32_t bytes) {
    if (bytes > GlobalMaxBytes) return 0;
    std::lock_guard lock(g_mutex);
    for (int tries = 0; tries < 65535; ++tries) {
        const HGLOBAL handle = NextCandidate();
        Mapping *known = g_table[handle].load(std::memory_order_acquire);
        if (known != nullptr && known->owned) continue;
        Mapping *m = Create(handle, flags, bytes);
        if (m == nullptr && errno == EEXIST && TryReclaim(handle)) {
            m = Create(handle, flags, bytes);
        }
        if (m == nullptr) {
            if (errno == EEXIST) continue;  // taken, by a live block or by someone else
            return 0;
        }
        if (known != nullptr) {
            known->next_retired = g_retired;
            g_retired = known;
        }
        g_table[handle].store(m, std::memory_order_release);
        return handle;
    }
    return 0;
}

void *GlobalLock(HGLOBAL handle) {
    Mapping *m = Acquire(handle);
    if (m == nullptr) return nullptr;
    auto &sequence = m->header->sequence;
    Backoff backoff;
    for (;;) {
        std::uint32_t seen = sequence.load(std::memory_order_relaxed);
        // acq_rel: the caller's writes cannot move above the odd count.
        if ((seen & 1) == 0 &&
            sequence.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel)) {
            m->write_locked.store(true, std::memory_order_relaxed);
            return m->data();
        }
        if (!backoff.wait()) return nullptr;
    }
}

bool GlobalUnlock(HGLOBAL handle) {
    if (handle == 0) return false;
    Mapping *m = g_table[handle].load(std::memory_order_acquire);
    if (m == nullptr || !m->write_locked.load(std::memory_order_relaxed)) {
        // The lock may be on a mapping that went stale while it was held.
        std::lock_guard lock(g_mutex);
        for (m = g_retired; m != nullptr; m = m->next_retired) {
            if (m->handle == handle && m->write_locked.load(std::memory_order_relaxed)) break;
        }
        if (m == nullptr) return false;
    }
    m->write_locked.store(false, std::memory_order_relaxed);
    m->header->sequence.fetch_add(1, std::memory_order_release);
    return true;
}

bool GlobalRead(HGLOBAL handle, std::uint32_t offset, void *out, std::uint32_t bytes) {
    Mapping *m = Acquire(handle);
    if (m == nullptr || offset > m->header->data_bytes || bytes > m->header->data_bytes - offset)
        return false;
    const auto &sequence = m->header->sequence;
    const std::uint8_t *from = m->data() + offset;
    auto *to = static_cast<std::uint8_t *>(out);
    const bool whole_words = ((offset | bytes) & 3) == 0;
    Backoff backoff;
    for (;;) {
        const std::uint32_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1) == 0) {
            // Relaxed atomic loads: a concurrent writer makes these values possibly stale,
            // never undefined; the counter check below throws stale copies away.
            if (whole_words) {
                for (std::uint32_t i = 0; i < bytes; i += 4) {
                    const std::uint32_t word = __atomic_load_n(
                        reinterpret_cast<const std::uint32_t *>(from + i), __ATOMIC_RELAXED);
                    std::memcpy(to + i, &word, 4);
                }
            } else {
                for (std::uint32_t i = 0; i < bytes; ++i)
                    to[i] = __atomic_load_n(from + i, __ATOMIC_RELAXED);
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before) return true;
        }
        if (!backoff.wait()) return false;
    }
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    if (handle == 0) return handle;
    std::lock_guard lock(g_mutex);
    Mapping *m = g_table[handle].load(std::memory_order_acquire);
    if (m == nullptr || !m->owned) return handle;
    const std::string name = SegmentName(handle);
    m->header->live.store(0, std::memory_order_release);
    if (NameStillMaps(name, *m)) shm_unlink(name.c_str());
    g_table[handle].store(nullptr, std::memory_order_release);
    Unmap(m);
    return 0;
}

std::uint32_t GlobalSize(HGLOBAL handle) {
    Mapping *m = Acquire(handle);
    return m == nullptr ? 0 : m->header->data_bytes;
}

std::uint64_t GlobalSerial(HGLOBAL handle) {
    Mapping *m = Acquire(handle);
    return m == nullptr ? 0 : m->header->serial;
}
