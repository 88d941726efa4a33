// The contract every plug-in keeps with its host: constants, blocks and their life, and that
// a block written by another process is what the next GETMAPCOLOR returns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "globalmem.h"
#include "support.h"

using testing_support::Bits;
using testing_support::FromBits;
using testing_support::LoadPlugin;

namespace {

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

TEST(PluginContract, RidgemapDonelibraryDoesNothingWhateverTheValue) {
    const maphost::Plugin &swirl = LoadPlugin("SWIRLMAP");
    const std::uint16_t handle = swirl.initparameter();
    ASSERT_NE(handle, 0);
    const maphost::Plugin &ridge = LoadPlugin("RIDGEMAP");
    for (const std::uint16_t h : {std::uint16_t{0}, handle, std::uint16_t{65535}})
        ridge.donelibrary(h);
    EXPECT_EQ(GlobalSize(handle), 36u);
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

}  // namespace
