// Global memory between processes: sharing by number, privacy of what is created, whole
// updates while other processes read and write, and mappings that stay bounded when a block is
// replaced again and again. Hostile names, dead owners and full disks: globalmem_fault_test.
#include "globalmem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <set>
#include <thread>

#include "globalmem_folder.h"
#include "globalmem_handles.h"
#include "globalmem_segment.h"
#include "globalmem_table.h"
#include "support.h"

namespace gm = dz::globalmem;
using testing_support::Bits;
using testing_support::ChildProcess;
using testing_support::LoadPlugin;

namespace {

const std::string kBlockWriter = DZ_TEST_BIN_DIR "/block_writer";

mode_t SegmentMode(HGLOBAL h) {
    struct stat st {};
    if (lstat(testing_support::BlockPath(h).c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The segments of blocks this process has mapped, as the kernel counts them.
int MappedSegments() {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    const std::string segments = gm::FolderPath() + "/block.";
    for (std::string line; std::getline(maps, line);)
        count += line.find(segments) != std::string::npos;
    return count;
}

TEST(GlobalMemory, BlockIsSharedByNumberAndFreedWithoutTrace) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 36);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GlobalSize(h), 36u);
    EXPECT_NE(GlobalSerial(h), 0u);
    EXPECT_EQ(SegmentMode(h), 0600u);
    auto *values = static_cast<float *>(GlobalLock(h));
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Bits(values[i]), 0u) << "blocks start as zero bytes";
    values[8] = 0.75f;
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h)) << "unlocked twice";

    // What the lock handed out is the block from offset 0, as another process sees it.
    float read_back = 0;
    errno = 0;
    EXPECT_FALSE(GlobalRead(h, 33, &read_back, 4)) << "a read past the end";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(GlobalRead(h, 32, &read_back, 4));
    EXPECT_EQ(Bits(read_back), Bits(0.75f));
    // Again now that this thread keeps the block's mapping, where a read takes the short way:
    // the same answers, a range whose end wraps round 2^32 included.
    const struct {
        std::uint32_t offset, bytes;
        bool fits;
    } ranges[] = {{33, 4, false}, {0, 37, false}, {0xfffffff0u, 0x20, false},
                  {37, 0, false}, {36, 0, true},  {32, 4, true}};
    for (const auto &r : ranges) {
        char bytes[64] = {};
        errno = 0;
        EXPECT_EQ(GlobalRead(h, r.offset, bytes, r.bytes), r.fits) << r.offset << " + " << r.bytes;
        EXPECT_EQ(errno, r.fits ? 0 : EINVAL) << r.offset << " + " << r.bytes;
    }
    const auto shown = testing_support::RunProcess(
        {testing_support::kBinDir + "/maphost", "block", std::to_string(h)});
    EXPECT_EQ(shown.out, "0 0 0 0 0 0 0 0 0.75\n") << shown.err;

    EXPECT_EQ(GlobalFree(h), 0);
    errno = 0;
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_NE(GlobalFree(h), 0) << "freed twice";
    EXPECT_EQ(SegmentMode(h), 0u) << "the segment's file is gone";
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
    errno = 0;
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, GlobalMaxBytes + 1), 0) << "oversized";
    EXPECT_EQ(errno, EINVAL);
}

TEST(GlobalMemory, CreatedPrivateWhateverTheUmask) {
    const mode_t old = umask(0777);
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 24);
    umask(old);
    ASSERT_NE(h, 0);
    EXPECT_EQ(SegmentMode(h), 0600u);
    EXPECT_EQ(GlobalSize(h), 24u);
    EXPECT_EQ(GlobalFree(h), 0);
}

// Between GlobalLock and GlobalUnlock readers see the old state; after it, the whole new one.
TEST(GlobalMemory, AWriteIsPublishedWholeAtUnlock) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 24);
    ASSERT_NE(h, 0);
    float before[6];
    ASSERT_TRUE(GlobalRead(h, 0, before, sizeof before));
    auto *values = static_cast<float *>(GlobalLock(h));
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 6; ++i) values[i] = static_cast<float>(i + 1);
    float during[6];
    ASSERT_TRUE(GlobalRead(h, 0, during, sizeof during));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Bits(during[i]), 0u) << "seen before the unlock";
    ASSERT_TRUE(GlobalUnlock(h));
    float after[6];
    ASSERT_TRUE(GlobalRead(h, 0, after, sizeof after));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i], static_cast<float>(i + 1));
    // The next writer starts from what was published.
    values = static_cast<float *>(GlobalLock(h));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values[5], 6.0f);
    ASSERT_TRUE(GlobalUnlock(h));
    EXPECT_EQ(GlobalFree(h), 0);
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

// Another process frees a block and makes a new one under the same number, 3000 times; this
// process reads it each time. The mappings it keeps must not pile up.
TEST(GlobalMemory, AReaderOfAReplacedBlockKeepsFewMappings) {
    const HGLOBAL number = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(number, 0);
    ASSERT_EQ(GlobalFree(number), 0);
    constexpr int kRounds = 3000;
    ChildProcess owner({kBlockWriter, "replace", std::to_string(number), std::to_string(kRounds)});
    const int mapped_before = MappedSegments();
    for (int round = 1; round <= kRounds; ++round) {
        ASSERT_EQ(owner.ReadLine(), std::to_string(number));
        float value = 0;
        ASSERT_TRUE(GlobalRead(number, 0, &value, 4)) << "round " << round;
        ASSERT_EQ(value, static_cast<float>(round));
        owner.WriteLine("next");
    }
    owner.CloseInput();
    EXPECT_EQ(owner.Wait(), 0);
    EXPECT_LE(gm::MappingsKept(), 2u);
    EXPECT_LE(MappedSegments() - mapped_before, 2);
}

}  // namespace
