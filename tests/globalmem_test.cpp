// Global memory between processes: sharing by number, privacy checks on what a number names,
// reclaiming the blocks of dead owners, and whole reads while another process writes.
#include "globalmem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>
#include <set>
#include <thread>

#include "globalmem_posix.h"
#include "support.h"

namespace gm = dz::globalmem;
using testing_support::Bits;
using testing_support::ChildProcess;
using testing_support::LoadPlugin;

namespace {

const std::string kBlockWriter = DZ_TEST_BIN_DIR "/block_writer";

// A handle whose name is free right now.
HGLOBAL FreeHandle() {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_NE(h, 0);
    EXPECT_EQ(GlobalFree(h), 0);
    return h;
}

// A segment made by hand under the name of `handle`, as someone else might leave it.
struct HandMadeSegment {
    HGLOBAL handle = FreeHandle();
    std::string name = gm::SegmentName(handle);

    // Writes the segment: a header for a 24-byte block owned by `pid` since `start`, with
    // the given marker, in a file of `file_bytes` bytes with `mode`.
    void Write(mode_t mode, std::int64_t pid, std::uint64_t start, std::size_t file_bytes,
               std::uint32_t marker = gm::kSegmentMarker) {
        alignas(gm::SegmentHeader) unsigned char bytes[sizeof(gm::SegmentHeader)] = {};
        auto *h = new (bytes) gm::SegmentHeader{};
        h->marker = marker;
        h->version = gm::kSegmentVersion;
        h->data_bytes = 24;
        h->serial = 12345;
        h->owner_pid = pid;
        h->owner_start = start;
        h->live.store(1);
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(fchmod(fd, mode), 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(file_bytes)), 0);
        const std::size_t n = std::min(file_bytes, sizeof bytes);
        ASSERT_EQ(pwrite(fd, bytes, n, 0), static_cast<ssize_t>(n));
        close(fd);
    }

    ~HandMadeSegment() { shm_unlink(name.c_str()); }

    // GlobalAlloc meeting this number skips it and leaves the segment alone.
    void ExpectAllocationSkipsIt() const {
        gm::SetNextHandle(handle);
        const HGLOBAL fresh = GlobalAlloc(GMEM_MOVEABLE, 24);
        EXPECT_NE(fresh, handle);
        EXPECT_TRUE(Exists());
        EXPECT_EQ(GlobalFree(fresh), 0);
    }

    bool Exists() const {
        const int fd = shm_open(name.c_str(), O_RDONLY, 0);
        if (fd >= 0) close(fd);
        return fd >= 0;
    }
};

TEST(GlobalMemory, BlockIsSharedByNumberAndFreedWithoutTrace) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 36);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GlobalSize(h), 36u);
    EXPECT_NE(GlobalSerial(h), 0u);
    auto *values = static_cast<float *>(GlobalLock(h));
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Bits(values[i]), 0u) << "blocks start as zero bytes";
    values[8] = 0.75f;
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h)) << "unlocked twice";

    // The segment is the data from offset 0: another mapping of it sees the same bytes there.
    const int fd = shm_open(gm::SegmentName(h).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    float raw = 0;
    ASSERT_EQ(pread(fd, &raw, 4, gm::kDataOffset + 32), 4);
    close(fd);
    EXPECT_EQ(Bits(raw), Bits(0.75f));

    float read_back = 0;
    EXPECT_FALSE(GlobalRead(h, 33, &read_back, 4)) << "a read past the end";
    EXPECT_TRUE(GlobalRead(h, 32, &read_back, 4));
    EXPECT_EQ(Bits(read_back), Bits(0.75f));

    EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_NE(GlobalFree(h), 0) << "freed twice";
    EXPECT_LT(shm_open(gm::SegmentName(h).c_str(), O_RDONLY, 0), 0);
}

TEST(GlobalMemory, HandlesAreUniqueAndSerialsNeverRepeat) {
    std::set<HGLOBAL> handles;
    std::set<std::uint64_t> serials;
    for (int i = 0; i < 50; ++i) {
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
        ASSERT_NE(h, 0);
        EXPECT_TRUE(handles.insert(h).second);
        serials.insert(GlobalSerial(h));
    }
    // Free and allocate the same number again: it is a new block.
    const HGLOBAL again = *handles.begin();
    const std::uint64_t old_serial = GlobalSerial(again);
    ASSERT_EQ(GlobalFree(again), 0);
    gm::SetNextHandle(again);
    ASSERT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), again);
    EXPECT_NE(GlobalSerial(again), old_serial);
    for (const HGLOBAL h : handles) EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(serials.size(), 50u);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, GlobalMaxBytes + 1), 0) << "oversized";
}

TEST(GlobalMemory, CreatedPrivateWhateverTheUmask) {
    const mode_t old = umask(0777);
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 24);
    umask(old);
    ASSERT_NE(h, 0);
    struct stat st {};
    const int fd = shm_open(gm::SegmentName(h).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    fstat(fd, &st);
    close(fd);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(GlobalSize(h), 24u);
    EXPECT_EQ(GlobalFree(h), 0);
}

// Segments under a block's name that a careful opener must refuse.
TEST(GlobalMemory, RefusesSegmentsThatAreNotPrivateWellFormedBlocks) {
    struct Case {
        const char *what;
        mode_t mode;
        std::uint32_t marker;
        std::size_t file_bytes;
    };
    const Case cases[] = {
        {"readable by others", 0644, gm::kSegmentMarker, gm::kDataOffset + 24},
        {"writable by the group", 0620, gm::kSegmentMarker, gm::kDataOffset + 24},
        {"foreign marker", 0600, 0x12345678, gm::kDataOffset + 24},
        {"size unlike the header's", 0600, gm::kSegmentMarker, gm::kDataOffset + 36},
        {"shorter than a header", 0600, gm::kSegmentMarker, 10},
    };
    const maphost::Plugin &chequer = LoadPlugin("CHEQUER");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HandMadeSegment segment;
        segment.Write(c.mode, getpid(), gm::ProcessStartTime(getpid()), c.file_bytes, c.marker);
        EXPECT_EQ(GlobalLock(segment.handle), nullptr);
        EXPECT_EQ(GlobalSize(segment.handle), 0u);
        float rgb[3];
        chequer.getmapcolor(segment.handle, 1, 0, 0, &rgb[0], &rgb[1], &rgb[2]);
        for (const float v : rgb) EXPECT_EQ(Bits(v), Bits(0.5f));
        segment.ExpectAllocationSkipsIt();
    }
}

TEST(GlobalMemory, RefusesASegmentOfAnotherUserAndASymlink) {
    HandMadeSegment foreign;
    foreign.Write(0600, getpid(), gm::ProcessStartTime(getpid()), gm::kDataOffset + 24);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(("/dev/shm" + foreign.name).c_str(), 65534, 65534), 0);
        EXPECT_EQ(GlobalLock(foreign.handle), nullptr);
        EXPECT_EQ(GlobalSize(foreign.handle), 0u);
    }

    // A name that is a link to a good block of ours is not followed.
    const HGLOBAL target = GlobalAlloc(GMEM_MOVEABLE, 24);
    ASSERT_NE(target, 0);
    HandMadeSegment link;
    ASSERT_EQ(
        symlink(("/dev/shm" + gm::SegmentName(target)).c_str(), ("/dev/shm" + link.name).c_str()),
        0);
    EXPECT_EQ(GlobalLock(link.handle), nullptr);
    EXPECT_EQ(GlobalSize(link.handle), 0u);
    EXPECT_EQ(GlobalFree(target), 0);
    if (geteuid() != 0) GTEST_SKIP() << "the foreign-owner case needs root to chown";
}

TEST(GlobalMemory, ReclaimsTheBlockOfADeadOwnerOnly) {
    // The owner ended without freeing its block.
    ChildProcess orphan({kBlockWriter, "orphan"});
    const auto dead = static_cast<HGLOBAL>(std::stoi(orphan.ReadLine()));
    ASSERT_NE(dead, 0);
    ASSERT_EQ(orphan.Wait(), 0);
    EXPECT_EQ(GlobalSize(dead), 24u) << "a dead owner's block stays readable until reclaimed";
    gm::SetNextHandle(dead);
    const HGLOBAL reclaimed = GlobalAlloc(GMEM_MOVEABLE, 36);
    EXPECT_EQ(reclaimed, dead);
    EXPECT_EQ(GlobalSize(reclaimed), 36u);
    EXPECT_EQ(GlobalFree(reclaimed), 0);

    // The owner still runs: its number is skipped and its block stays.
    ChildProcess holder({kBlockWriter, "hold"});
    const auto held = static_cast<HGLOBAL>(std::stoi(holder.ReadLine()));
    ASSERT_NE(held, 0);
    gm::SetNextHandle(held);
    const HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 24);
    EXPECT_NE(other, held);
    EXPECT_EQ(GlobalSize(held), 24u);
    EXPECT_EQ(GlobalFree(other), 0);
    EXPECT_NE(GlobalFree(held), 0) << "only the owner frees a block";
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(GlobalSize(held), 0u);
}

TEST(GlobalMemory, ARunningPidWithAnotherStartTimeIsADeadOwner) {
    // Our own pid, but the start time of an earlier process that had it.
    HandMadeSegment reused;
    reused.Write(0600, getpid(), gm::ProcessStartTime(getpid()) + 1, gm::kDataOffset + 24);
    gm::SetNextHandle(reused.handle);
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 24);
    EXPECT_EQ(h, reused.handle);
    EXPECT_EQ(GlobalFree(h), 0);

    HandMadeSegment alive;
    alive.Write(0600, getpid(), gm::ProcessStartTime(getpid()), gm::kDataOffset + 24);
    alive.ExpectAllocationSkipsIt();
}

// A writer process rewrites every value of a block, one value at a time, while reader threads
// call GETMAPCOLOR: each answer must be one whole colour of one generation.
TEST(GlobalMemory, ReadersNeverSeeAHalfWrittenColour) {
    const maphost::Plugin &chequer = LoadPlugin("CHEQUER");
    const std::uint16_t handle = chequer.initparameter();
    ASSERT_NE(handle, 0);
    ChildProcess writer({kBlockWriter, "flip", std::to_string(handle), "1500"});
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, mixed{0}, grey{0};
    std::atomic<float> highest{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            float seen_max = 0;
            // Colour 1 at (1, 0, 0), colour 2 at (0, 0, 1).
            const float x = t % 2 ? 1.0f : 0.0f, z = t % 2 ? 0.0f : 1.0f;
            while (!stop.load(std::memory_order_relaxed)) {
                float rgb[3];
                chequer.getmapcolor(handle, x, 0, z, &rgb[0], &rgb[1], &rgb[2]);
                reads.fetch_add(1, std::memory_order_relaxed);
                if (Bits(rgb[0]) == Bits(0.5f) && Bits(rgb[1]) == Bits(0.5f)) grey.fetch_add(1);
                if (Bits(rgb[0]) != Bits(rgb[1]) || Bits(rgb[1]) != Bits(rgb[2]))
                    mixed.fetch_add(1);
                seen_max = std::max(seen_max, rgb[0]);
            }
            float old = highest.load();
            while (seen_max > old && !highest.compare_exchange_weak(old, seen_max)) {
            }
        });
    }
    const std::string last = writer.ReadLine();
    EXPECT_EQ(writer.Wait(), 0);
    stop = true;
    for (auto &r : readers) r.join();
    const long generations = std::stol(last);
    EXPECT_GT(generations, 1000) << "the writer hardly wrote";
    EXPECT_GT(reads.load(), 10000);
    EXPECT_GT(highest.load(), 100.0f) << "the readers did not overlap the writes";
    EXPECT_EQ(mixed.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(grey.load(), 0) << "a busy block read as unopenable";
    chequer.donelibrary(handle);
}

}  // namespace
