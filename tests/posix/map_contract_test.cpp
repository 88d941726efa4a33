// The contract every plug-in keeps with its host: constants, blocks and their life, and that
// a block written by another process is what the next GETMAPCOLOR returns. The maps made with
// the kit (examples/rings and examples/waves, built by the tests) keep it too, and the kit's own
// rules: the flat direction for input it does not hand to the author, and the caller's modes
// for threads that each have their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "globalmem.h"
#include "support.h"

using testing_support::Bits;
using testing_support::FromBits;
using testing_support::LoadPlugin;

namespace {

const char *const kKitRings = DZ_TEST_BIN_DIR "/RINGS";
const char *const kKitWaves = DZ_TEST_BIN_DIR "/WAVES";

struct LibraryCase {
    const char *module;
    const char *kind_tag;
    const char *dialog_name;
    std::uint16_t block_bytes;
    std::vector<float> defaults;
};

const LibraryCase kLibraries[] = {
    {"SWIRLMAP", "CML1", "TRIPICK.EXE", 36, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"CHEQUER", "CML1", "DUOPICK.EXE", 24, {1, 1, 1, 0, 0, 0}},
    {"RIDGEMAP", "BML1", "", 0, {}},
    {kKitRings, "CML1", "DUOPICK.EXE", 24, {1, 0.8f, 0, 0, 0, 0.6f}},
    {kKitWaves, "BML1", "", 0, {}},
};

std::vector<float> BlockValues(std::uint16_t handle) {
    std::vector<float> values(GlobalSize(handle) / 4);
    EXPECT_TRUE(
        GlobalRead(handle, 0, values.data(), static_cast<std::uint32_t>(values.size() * 4)));
    return values;
}

TEST(PluginContract, ConstantsAndDefaultBlocks) {
    for (const LibraryCase &c : kLibraries) {
        SCOPED_TRACE(c.module);
        const maphost::Plugin &plugin = LoadPlugin(c.module);
        const char *tag = plugin.libversion();
        EXPECT_STREQ(tag, c.kind_tag);
        EXPECT_EQ(std::strlen(tag), 4u);
        EXPECT_EQ(plugin.libversion(), tag) << "the tag moved between calls";
        const char *dialog = plugin.getdialogname();
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(dialog, c.dialog_name);
        EXPECT_EQ(plugin.getdialogname(), dialog);
        EXPECT_EQ(plugin.getsize(), c.block_bytes);
        EXPECT_EQ(plugin.wep(0), 1);
        EXPECT_EQ(plugin.is_colour_map(), c.block_bytes != 0);

        const std::uint16_t first = plugin.initparameter(), second = plugin.initparameter();
        if (c.block_bytes == 0) {
            EXPECT_EQ(first, 0);
            EXPECT_EQ(second, 0);
            continue;
        }
        ASSERT_NE(first, 0);
        ASSERT_NE(second, 0);
        EXPECT_NE(first, second);
        EXPECT_EQ(GlobalSize(first), c.block_bytes);
        const std::vector<float> values = BlockValues(first);
        ASSERT_EQ(values.size(), c.defaults.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(Bits(values[i]), Bits(c.defaults[i]));
        plugin.donelibrary(first);
        plugin.donelibrary(second);
        EXPECT_EQ(GlobalSize(first), 0u) << "the block outlived DONELIBRARY";
    }
}

TEST(PluginContract, DirectionMapsDonelibraryDoesNothingWhateverTheValue) {
    const maphost::Plugin &swirl = LoadPlugin("SWIRLMAP");
    const std::uint16_t handle = swirl.initparameter();
    ASSERT_NE(handle, 0);
    for (const char *module : {"RIDGEMAP", kKitWaves}) {
        SCOPED_TRACE(module);
        const maphost::Plugin &direction_map = LoadPlugin(module);
        for (const std::uint16_t h : {std::uint16_t{0}, handle, std::uint16_t{65535}})
            direction_map.donelibrary(h);
        EXPECT_EQ(GlobalSize(handle), 36u);
    }
    swirl.donelibrary(handle);
}

TEST(PluginContract, DonelibraryOfAnUnknownHandleDoesNothing) {
    const maphost::Plugin &chequer = LoadPlugin("CHEQUER");
    const std::uint16_t mine = chequer.initparameter();
    ASSERT_NE(mine, 0);
    // A block this process did not get from CHEQUER: another library's block is left alone.
    const HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 24);
    ASSERT_NE(other, 0);
    chequer.donelibrary(other);
    chequer.donelibrary(0);
    EXPECT_EQ(GlobalSize(other), 24u);
    EXPECT_EQ(GlobalSize(mine), 24u);
    EXPECT_EQ(GlobalFree(other), 0);
    chequer.donelibrary(mine);
}

TEST(PluginContract, SetsizeChangesNothing) {
    const maphost::Plugin &swirl = LoadPlugin("SWIRLMAP");
    const std::uint16_t handle = swirl.initparameter();
    float before[3], after[3];
    swirl.getmapcolor(handle, 1, 0, 0.151f, &before[0], &before[1], &before[2]);
    swirl.setsize(-1, 1e30f, 0x7fffffff, 0);
    swirl.setsize(0, std::numeric_limits<float>::quiet_NaN(), 36, -36);
    swirl.getmapcolor(handle, 1, 0, 0.151f, &after[0], &after[1], &after[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(before[i]), Bits(after[i]));
    EXPECT_EQ(swirl.getsize(), 36);
    EXPECT_EQ(GlobalSize(handle), 36u);
    swirl.donelibrary(handle);
}

TEST(PluginContract, GreyPointAndUnopenableHandleGiveGrey) {
    for (const char *module : {"SWIRLMAP", "CHEQUER"}) {
        SCOPED_TRACE(module);
        const maphost::Plugin &plugin = LoadPlugin(module);
        float rgb[3];
        plugin.getmapcolor(0, 0, 0, 0, &rgb[0], &rgb[1], &rgb[2]);
        for (const float v : rgb) EXPECT_EQ(Bits(v), Bits(0.5f));
        // (1, 0, 0) picks a colour, but handle 0 names no block.
        plugin.getmapcolor(0, 1, 0, 0, &rgb[0], &rgb[1], &rgb[2]);
        for (const float v : rgb) EXPECT_EQ(Bits(v), Bits(0.5f));
    }
}

TEST(PluginContract, ColoursAreCopiedBitForBitAndBlocksAreIndependent) {
    const maphost::Plugin &chequer = LoadPlugin("CHEQUER");
    const std::uint16_t a = chequer.initparameter(), b = chequer.initparameter();
    // A signalling NaN, a negative zero and a value far outside 0..1 must come back untouched.
    const float odd[3] = {FromBits(0x7fa00001), -0.0f, 1e20f};
    void *block = GlobalLock(a);
    ASSERT_NE(block, nullptr);
    std::memcpy(static_cast<char *>(block) + 12, odd, sizeof odd);
    GlobalUnlock(a);
    float rgb[3];
    chequer.getmapcolor(a, 0, 0, 1, &rgb[0], &rgb[1], &rgb[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(rgb[i]), Bits(odd[i]));
    chequer.getmapcolor(b, 0, 0, 1, &rgb[0], &rgb[1], &rgb[2]);
    for (const float v : rgb) EXPECT_EQ(Bits(v), Bits(0.0f)) << "block b saw block a's change";
    chequer.donelibrary(a);
    chequer.donelibrary(b);
}

TEST(PluginContract, AnotherProcessWritesTheBlockAndTheNextCallSeesIt) {
    const maphost::Plugin &chequer = LoadPlugin("CHEQUER");
    const std::uint16_t handle = chequer.initparameter();
    ASSERT_NE(handle, 0);
    const auto result =
        testing_support::RunProcess({testing_support::kBinDir + "/maphost", "block",
                                     std::to_string(handle), "1", "1", "1", "0.25", "0.5", "0.75"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    float rgb[3];
    chequer.getmapcolor(handle, 0, 0, 1, &rgb[0], &rgb[1], &rgb[2]);
    EXPECT_EQ(Bits(rgb[0]), Bits(0.25f));
    EXPECT_EQ(Bits(rgb[1]), Bits(0.5f));
    EXPECT_EQ(Bits(rgb[2]), Bits(0.75f));
    chequer.donelibrary(handle);
}

// The kit answers (0, 0, 1) for a NaN or infinite coordinate and where r does not fit in a
// float, without asking WAVES, which would answer otherwise there (its latitude step from a
// NaN, or 0 for an infinite x). Where r fits, huge or not, WAVES answers: (s / 32, 0, 1) with
// s = |t mod 8 - 4| - 2 of its latitude step t.
TEST(KitDirectionMap, UnclassifiableInputIsFlatAndEveryOtherPointTheMaps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y, z;
        float first;
    };
    const Case cases[] = {
        {nan, 0, 0, 0},
        {1, FromBits(0xffa00001), 0, 0},  // a signalling NaN
        {inf, 0, 0, 0},
        {1, 0, -inf, 0},
        {3e38f, 3e38f, 0, 0},              // r = 4.2e38, beyond the float range
        {FLT_MAX, 1, FLT_MAX, 0},          // the same
        {FLT_MAX, 0, 0, 0.0625f},          // r = FLT_MAX: latitude 0, t = 24, s = 2
        {2e38f, 2e38f, 0, -0.0625f},       // r = 2.8e38: 45 degrees, t = 36, s = -2
        {1, 0, 0, 0.0625f},                // t = 24
        {1, 0.06554346f, 0, 0.03125f},     // 3.75 degrees: t = 25, s = 1
        {-1, -0.19891237f, 0, -0.03125f},  // -11.25 degrees: t = 21, s = -1
    };
    const maphost::Plugin &waves = LoadPlugin(kKitWaves);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << Bits(c.x) << " " << Bits(c.y) << " " << Bits(c.z));
        float out[3] = {FromBits(0x7fc0dead), FromBits(0x7fc0dead), FromBits(0x7fc0dead)};
        waves.getmapdirection(c.x, c.y, c.z, &out[0], &out[1], &out[2]);
        EXPECT_EQ(Bits(out[0]), Bits(c.first));
        EXPECT_EQ(Bits(out[1]), Bits(0.0f));
        EXPECT_EQ(Bits(out[2]), Bits(1.0f));
    }
}

// Threads at once, each in floating-point modes of its own (every rounding direction, 53-bit x87
// precision, flush-to-zero and denormals-are-zero), get from the kit's maps what one thread in
// the default modes gets, bit for bit, and keep their modes.
TEST(KitMaps, ThreadsInModesOfTheirOwnGetOneThreadsAnswers) {
    // Points on several scales, some near the axes, subnormals among them.
    std::vector<std::array<float, 3>> points;
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(state)) / 2147483648.0f;
    };
    for (int i = 0; i < 4000; ++i) {
        const float scale = std::ldexp(1.0f, (i % 40) * 6 - 140);
        points.push_back({next() * scale, next() * scale, next() * scale});
    }
    const testing_support::PluginBlock rings(kKitRings);
    const maphost::Plugin &waves = LoadPlugin(kKitWaves);
    const auto answers = [&] {
        std::vector<std::uint32_t> out;
        for (const auto &p : points) {
            float v[6];
            waves.getmapdirection(p[0], p[1], p[2], &v[0], &v[1], &v[2]);
            const std::array<float, 3> rgb = rings.ColourAt(p[0], p[1], p[2]);
            std::copy(rgb.begin(), rgb.end(), v + 3);
            for (const float f : v) out.push_back(Bits(f));
        }
        return out;
    };
    const std::vector<std::uint32_t> expected = answers();

    const int roundings[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    constexpr int kThreads = 8;
    std::vector<std::vector<std::uint32_t>> got(kThreads);
    std::vector<bool> modes_kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::fesetround(roundings[t % 4]);
            if (t >= 4) {
                std::uint16_t control;
                std::uint32_t mxcsr;
                asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(control), "=m"(mxcsr));
                control = static_cast<std::uint16_t>((control & ~0x0300u) | 0x0200u);
                mxcsr |= 0x8040u;  // flush-to-zero, denormals-are-zero
                asm volatile("fldcw %0\n\tldmxcsr %1" : : "m"(control), "m"(mxcsr));
            }
            std::uint16_t control_before, control_after;
            std::uint32_t mxcsr_before, mxcsr_after;
            asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(control_before), "=m"(mxcsr_before));
            got[t] = answers();
            asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(control_after), "=m"(mxcsr_after));
            modes_kept[t] = control_after == control_before &&
                            (mxcsr_after & ~0x3fu) == (mxcsr_before & ~0x3fu);
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(modes_kept[t]);
        ASSERT_EQ(got[t].size(), expected.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) differ += got[t][i] != expected[i];
        EXPECT_EQ(differ, 0u);
    }
}

}  // namespace
