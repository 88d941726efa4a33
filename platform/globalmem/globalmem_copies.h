// The two copies of a block and its generation count: how a writer prepares and publishes a
// new state, and how a reader takes one whole state without a lock. Internal to the layer.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_COPIES_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_COPIES_H

#include <immintrin.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "globalmem_table.h"

namespace dz::globalmem {

// A bounded wait: spin briefly, then yield, then sleep 100 µs at a time (or the system's
// shortest sleep, if longer), until `sleeps` sleeps are spent (`done` rounds may already have
// passed) or, for a wait bounded in time, until the steady clock has passed the deadline; then
// wait() answers false.
class Backoff {
  public:
    explicit Backoff(int sleeps, int done = 0) : sleeps_(sleeps), round_(done) {}
    static Backoff For(std::chrono::steady_clock::duration budget) {
        Backoff backoff(0);
        backoff.deadline_ = std::chrono::steady_clock::now() + budget;
        return backoff;
    }
    bool wait() {
        ++round_;
        if (round_ < 64) {
            _mm_pause();
        } else if (round_ < 128) {
            std::this_thread::yield();
        } else if (deadline_ != kNoDeadline ? std::chrono::steady_clock::now() < deadline_
                                            : round_ < 128 + sleeps_) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        } else {
            return false;
        }
        return true;
    }

  private:
    static constexpr std::chrono::steady_clock::time_point kNoDeadline{};
    int sleeps_;
    int round_;
    std::chrono::steady_clock::time_point deadline_ = kNoDeadline;
};

// How long a writer waits for the write lock before it answers EBUSY: writers hold it only for
// one write, and a dead one's goes with it.
inline constexpr std::chrono::seconds kWriteLockWait{1};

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

// A reader's loads of the generation: acquire, then which copy it names, and whether two loads
// saw the same. On 32-bit x86 the 64-bit atomic load is an SSE load, which GCC then takes apart
// through the stack into two registers, and compares as two halves; here the value stays in its
// SSE register, the copy's number comes out with one movd and the comparison is one pcmpeqd. An
// aligned 8-byte load is atomic on every x86 since the Pentium; the asm statement, with its
// memory clobber, keeps the compiler from moving the copy's loads across it, and x86 does not
// reorder loads with loads. The 64 bits are held as a double that no arithmetic touches, and
// worked on in asm statements: a vector type made GCC realign the stack of every export.
#if defined(__i386__)
using GenerationSeen = double;
inline GenerationSeen LoadGeneration(const std::atomic<std::uint64_t> &generation) {
    GenerationSeen seen;
    asm volatile("movq %1, %0" : "=x"(seen) : "m"(generation) : "memory");
    return seen;
}
inline unsigned CopyNumber(GenerationSeen seen) {
    unsigned low;
    asm("movd %1, %0" : "=r"(low) : "x"(seen));
    return low & 1;
}
inline bool SameGeneration(GenerationSeen a, GenerationSeen b) {
    unsigned equal_words;
    asm("pcmpeqd %2, %1\n\tmovmskps %1, %0" : "=r"(equal_words), "+x"(a) : "x"(b));
    return (equal_words & 3) == 3;
}
#else
using GenerationSeen = std::uint64_t;
inline GenerationSeen LoadGeneration(const std::atomic<std::uint64_t> &generation) {
    return generation.load(std::memory_order_acquire);
}
inline unsigned CopyNumber(GenerationSeen seen) {
    return static_cast<unsigned>(seen & 1);
}
inline bool SameGeneration(GenerationSeen a, GenerationSeen b) {
    return a == b;
}
#endif

// [offset, offset + bytes) of the current copy, kept only if no write was published while it
// was copied; false if one was, and then `out` holds nothing to use. `copies` are where the two
// copies after `header` start.
inline bool CopyPublished(const SegmentHeader &header,
                          const std::array<const std::uint8_t *, 2> &copies, std::uint32_t offset,
                          void *out, std::uint32_t bytes) {
    const auto &generation = header.generation;
    auto *to = static_cast<std::uint8_t *>(out);
    const GenerationSeen seen = LoadGeneration(generation);
    const std::uint8_t *from = copies[CopyNumber(seen)] + offset;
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
    return SameGeneration(LoadGeneration(generation), seen);
}

inline bool CopyPublished(const Mapping &m, std::uint32_t offset, void *out, std::uint32_t bytes) {
    return CopyPublished(m.header(), {m.copies[0], m.copies[1]}, offset, out, bytes);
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
