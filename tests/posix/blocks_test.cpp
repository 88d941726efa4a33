// The block library as a host uses it: real blocks made by the plug-ins, read and written by
// handle, while other threads and processes read and write them too.
#include <dozidadad/blocks.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

#include "support.h"

using Block = testing_support::PluginBlock;
using testing_support::Bits;
using testing_support::RunProcess;

namespace {

// The handle alone is enough here: the plug-in makes the block, and the library sizes, reads and
// writes it without the plug-in's help. SWIRLMAP's block is three colours of three floats, so 9 x
// 4 = 36 bytes.
TEST(Blocks, ReadsAndWritesALiveBlockByItsHandle) {
    const Block block("SWIRLMAP");
    std::uint32_t size = 0;
    // Starts at -1 so that the 0 expected below proves a successful call stores a reason too.
    int reason = -1;
    ASSERT_EQ(dz_block_size(block.handle(), &size, &reason), DZ_BLOCK_OK);
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(reason, 0);
    float values[9];
    ASSERT_EQ(dz_block_read(block.handle(), values, sizeof values, &reason), DZ_BLOCK_OK);
    EXPECT_EQ(std::vector<float>(values, values + 9),
              (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // The first two colours only; the third stays as it was.
    const float two[6] = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f};
    // A write starts at the block's first byte and may be shorter than the block: 24 bytes replace
    // values 0 to 5 and leave 6 to 8. The reason pointer may be null.
    ASSERT_EQ(dz_block_write(block.handle(), two, sizeof two, nullptr), DZ_BLOCK_OK);
    ASSERT_EQ(dz_block_read(block.handle(), values, sizeof values, nullptr), DZ_BLOCK_OK);
    EXPECT_EQ(std::vector<float>(values, values + 9),
              (std::vector<float>{1, 1, 1, 1, 0.5f, 0, 0, 0, 1}));
    // The plug-in's next call sees it: (1, 0, -1) shows the second colour.
    EXPECT_EQ(Bits(block.ColourAt(1, 0, -1)[1]), Bits(0.5f));
}

TEST(Blocks, RefusesWhatItCannotDoWithAStatusAndAReason) {
    Block block("CHEQUER");
    // Kept apart from the block, whose own handle becomes 0 in Free, so that the freed number can
    // still be tried.
    const std::uint16_t handle = block.handle();
    float buffer[16];
    int reason = 0;
    struct Case {
        const char *what;
        dz_block_status status;
        int reason;
        dz_block_status expected;
        int expected_reason;
    };
    // Each row makes its call and then copies the reason that call left. This relies on braced
    // initialisers being evaluated from left to right; as ordinary function arguments the copy
    // could come first. The block holds 24 bytes, so a read of 28 asks for one float too many,
    // while the 64-byte buffer is large enough for every row.
    std::vector<Case> cases = {
        {"handle 0", dz_block_size(0, nullptr, &reason), reason, DZ_BLOCK_BAD_ARGUMENT, EINVAL},
        {"NULL buffer", dz_block_read(handle, nullptr, 4, &reason), reason, DZ_BLOCK_BAD_ARGUMENT,
         EINVAL},
        {"more than the block", dz_block_read(handle, buffer, 28, &reason), reason,
         DZ_BLOCK_TOO_SMALL, EINVAL},
        {"write past the block", dz_block_write(handle, buffer, 64, &reason), reason,
         DZ_BLOCK_TOO_SMALL, EINVAL},
    };
    block.Free();
    cases.push_back({"freed block", dz_block_read(handle, buffer, 24, &reason), reason,
                     DZ_BLOCK_NOT_FOUND, ENOENT});
    // This call passes no reason pointer, so the row states ENOENT itself and only its status is
    // tested.
    cases.push_back({"freed block's size", dz_block_size(handle, nullptr, nullptr), ENOENT,
                     DZ_BLOCK_NOT_FOUND, ENOENT});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.status, c.expected);
        EXPECT_EQ(c.reason, c.expected_reason);
        EXPECT_NE(std::strlen(dz_block_status_text(c.status)), 0u);
    }
}

TEST(Blocks, AWriteHeldByAnotherProcessIsBusyNotACrash) {
    const Block block("SWIRLMAP");
    testing_support::ChildProcess holder({DZ_TEST_BIN_DIR "/block_writer", "lock", block.number()});
    // The child prints this line after it has taken the lock, so waiting for it guarantees that
    // the write below meets a held block.
    ASSERT_EQ(holder.ReadLine(), "locked");
    const float one[1] = {0.25f};
    int reason = 0;
    EXPECT_EQ(dz_block_write(block.handle(), one, sizeof one, &reason), DZ_BLOCK_BUSY);
    EXPECT_EQ(reason, EBUSY);
    // Reading needs no lock.
    float values[9];
    EXPECT_EQ(dz_block_read(block.handle(), values, sizeof values, nullptr), DZ_BLOCK_OK);
    // End of input makes the child unlock and exit. Waiting for its exit code first ensures the
    // lock is gone before the last write, which must succeed.
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(dz_block_write(block.handle(), one, sizeof one, nullptr), DZ_BLOCK_OK);
}

// Every read is one whole write: the writer stores nine equal values each time.
TEST(Blocks, ReadersSeeEachWriteWholeOrNotAtAll) {
    // The nine equal zeros matter: the plug-in's default colours mix ones and zeros, and a read
    // before the writer's first round would count as torn.
    const Block block("SWIRLMAP", {0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int g = 1; !stop; ++g) {
            float values[9];
            for (float &v : values) v = static_cast<float>(g);
            ASSERT_EQ(dz_block_write(block.handle(), values, sizeof values, nullptr), DZ_BLOCK_OK);
        }
    });
    int mixed = 0;
    for (int i = 0; i < 20000; ++i) {
        float values[9];
        ASSERT_EQ(dz_block_read(block.handle(), values, sizeof values, nullptr), DZ_BLOCK_OK);
        // Counts the values that differ from the first of the same read. Three values of round 5
        // followed by six of round 4 would add 6; a whole write adds 0, whichever round it is.
        for (const float v : values) mixed += v != values[0];
    }
    stop = true;
    writer.join();
    EXPECT_EQ(mixed, 0);
}

TEST(Blocks, TheLibraryExportsOnlyItsOwnCallsUnderAMajorVersionSoname) {
    const std::string library = DZ_BLOCKS_LIBRARY;
    const auto symbols = RunProcess({"/usr/bin/nm", "-D", "--defined-only", library});
    ASSERT_EQ(symbols.exit_code, 0) << symbols.err;
    std::vector<std::string> names;
    std::istringstream lines(symbols.out);
    for (std::string line; std::getline(lines, line);) {
        // "dz_block_read@@DOZIDADAD_BLOCKS_1": the name without its version node
        const std::string name = line.substr(line.rfind(' ') + 1);
        // The version node is listed as a symbol of its own and is no call, so it is left out. For
        // the others the text after the last blank is cut at the first '@'.
        if (name.rfind("DOZIDADAD_BLOCKS_", 0) != 0)
            names.push_back(name.substr(0, name.find('@')));
    }
    std::sort(names.begin(), names.end());
    // The whole list is compared, so an added export fails here just as a missing one does.
    EXPECT_EQ(names, (std::vector<std::string>{"dz_block_folder", "dz_block_folder_problem",
                                               "dz_block_read", "dz_block_size",
                                               "dz_block_status_text", "dz_block_write"}));
    const auto dynamic = RunProcess({"/usr/bin/readelf", "-d", library});
    EXPECT_NE(dynamic.out.find("Library soname: [libdozidadad-blocks.so.1]"), std::string::npos)
        << dynamic.out;
}

}  // namespace
