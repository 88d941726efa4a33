// The two copies of a block and its generation count: how a writer prepares and publishes a
// new state, and how a reader takes one whole state without a lock. Internal to the layer.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_COPIES_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_COPIES_H

#include <immintrin.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "globalmem_table.h"

namespace dz::globalmem {

// A bounded wait: spin briefly, then yield, then sleep 100 µs at a time, until `sleeps` sleeps
// are spent (`done` rounds may already have passed) or, for a wait bounded in time, until the
// monotonic clock has passed the deadline; then wait() answers false.
class Backoff {
  public:
    explicit Backoff(int sleeps, int done = 0) : sleeps_(sleeps), round_(done) {}
    static Backoff For(long budget_ns) {
        Backoff backoff(0);
        backoff.deadline_ns_ = NowNs() + budget_ns;
        return backoff;
    }
    bool wait() {
        ++round_;
        if (round_ < 64) {
            _mm_pause();
        } else if (round_ < 128) {
            sched_yield();
        } else if (deadline_ns_ != 0 ? NowNs() < deadline_ns_ : round_ < 128 + sleeps_) {
            timespec pause{0, 100'000};
            nanosleep(&pause, nullptr);
        } else {
            return false;
        }
        return true;
    }

  private:
    static long NowNs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1'000'000'000L + now.tv_nsec;
    }
    int sleeps_;
    int round_;
    long deadline_ns_ = 0;
};

// The writer, holding the segment's flock: the unpublished copy, filled with the published
// state, for the caller to change.
inline std::uint8_t *BeginWrite(Mapping &m) {
    const std::uint64_t current = m.header().generation.load(std::memory_order_acquire);
    // Readers still copying the older state out of the copy we are about to overwrite must see
    // the generation move: our stores may not become visible before what made `current`.
    std::atomic_thread_fence(std::memory_order_release);
    std::uint8_t *next = m.copy(current + 1);
    std::memcpy(next, m.copy(current), m.data_bytes);
    m.writing_generation = current + 1;
    return next;
}

inline void Publish(const Mapping &m) {
    m.header().generation.store(m.writing_generation, std::memory_order_release);
}

// Between two tries of a read that met a write being published: false (EBUSY) once writers
// have kept publishing through 1000 of them. Out of line: a read almost never gets here.
bool WaitForNextCopy(int retries);

// [offset, offset + bytes) of the current copy, kept only if no write was published while it
// was copied; false if one was, and then `out` holds nothing to use.
inline bool CopyPublished(const Mapping &m, std::uint32_t offset, void *out, std::uint32_t bytes) {
    const auto &generation = m.header().generation;
    auto *to = static_cast<std::uint8_t *>(out);
    const std::uint64_t seen = generation.load(std::memory_order_acquire);
    const std::uint8_t *from = m.copy(seen) + offset;
    // Relaxed atomic loads: a writer overwriting this copy makes the values stale, never
    // undefined, and the check below throws such a copy away.
    if (((offset | bytes) & 3) == 0) {
        // Unrolled: a colour is three words.
#pragma GCC unroll 4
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
    return generation.load(std::memory_order_relaxed) == seen;
}

// One whole published state of [offset, offset + bytes). Retries only while writes are being
// published during the copy, which takes nanoseconds; false (EBUSY) if that goes on.
inline bool ReadPublished(const Mapping &m, std::uint32_t offset, void *out, std::uint32_t bytes) {
    for (int retries = 1; !CopyPublished(m, offset, out, bytes); ++retries) {
        if (!WaitForNextCopy(retries)) return false;
    }
    return true;
}

}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_COPIES_H
