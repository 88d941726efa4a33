// Blocks between two Windows processes: a block written in one is read by its number in
// another; readers see whole colours while another process writes; a writer terminated inside
// the write lock leaves the block whole and the lock to the next writer; a freed block reads as
// gone to whoever opens the number later, even while another process still maps it; and the
// block library's calls and statuses.
#define DZ_GLOBALMEM_QUALIFIED_NAMES
// clang-format off
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include <dozidadad/blocks.h>
#include "globalmem.h"

#include <windows.h>
// clang-format on

namespace gm = dz::globalmem;

namespace {

// block_child.exe with its standard input and output on pipes.
class Child {
  public:
    explicit Child(const std::string &arguments) {
        // The TRUE makes all four pipe ends inheritable. The child needs that for its two ends,
        // and the test's own two lose it again below.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE child_in = nullptr, child_out = nullptr;
        CreatePipe(&child_in, &to_child_, &inherit, 0);
        CreatePipe(&from_child_, &child_out, &inherit, 0);
        // If the child inherited the test's ends, it would hold a writer to its own standard input
        // and would not see end of input when the test closes to_child_.
        SetHandleInformation(to_child_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(from_child_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = child_in;
        start.hStdOutput = child_out;
        start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string line = std::string(DZ_BIN_DIR "\\block_child.exe ") + arguments;
        started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &start, &process_) != 0;
        // The child has its own copies by now. While the test kept child_out open, ReadFile on
        // from_child_ would block after the child's end instead of failing, and ReadLine would
        // hang.
        CloseHandle(child_in);
        CloseHandle(child_out);
    }
    // Terminates before waiting, since a child may still be waiting for a line or, after
    // die-locked, sleep without end. For a child that has already ended the wait returns at once.
    ~Child() {
        if (started_) {
            TerminateProcess(process_.hProcess, 9);
            WaitForSingleObject(process_.hProcess, INFINITE);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        CloseHandle(to_child_);
        CloseHandle(from_child_);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return started_; }
    // Reads byte by byte, so nothing after the newline is taken from the pipe and lost to the next
    // call. The '\r' that Windows text output puts before '\n' is dropped. When the child has
    // ended, it returns what came so far, possibly "".
    std::string ReadLine() {
        std::string line;
        char c;
        DWORD got = 0;
        while (ReadFile(from_child_, &c, 1, &got, nullptr) && got == 1 && c != '\n')
            if (c != '\r') line += c;
        return line;
    }
    void WriteLine() {
        DWORD put = 0;
        WriteFile(to_child_, "\n", 1, &put, nullptr);
    }
    void Terminate() { TerminateProcess(process_.hProcess, 9); }
    // The exit code, after waiting for the child to end.
    DWORD Wait() {
        // The wait has to come first: for a running process GetExitCodeProcess gives STILL_ACTIVE,
        // not an exit code.
        WaitForSingleObject(process_.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

  private:
    HANDLE to_child_ = nullptr, from_child_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// Each call starts a new process, which has no earlier mapping of the block and must find it by
// number. The line keeps the blank that the child prints before each value, as in " 8 7 7 7 7 7",
// or is "gone".
std::string ReadInChild(gm::HGLOBAL handle) {
    Child reader("read " + std::to_string(handle));
    return reader.ReadLine();
}

// A block of six floats, all `value`. Returns 0 when the allocation fails, so callers check the
// handle before use, and they free the block themselves.
gm::HGLOBAL BlockOf(float value) {
    const gm::HGLOBAL h =
        gm::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 24);  // the system's flags: the same values
    auto *values = static_cast<float *>(h != 0 ? gm::GlobalLock(h) : nullptr);
    if (values != nullptr) {
        for (int i = 0; i < 6; ++i) values[i] = value;
        gm::GlobalUnlock(h);
    }
    return h;
}

TEST(BlocksBetweenProcesses, AreWrittenInOneAndReadByNumberInAnother) {
    Child holder("hold");
    ASSERT_TRUE(holder.started());
    // The child prints the handle only after it has filled and unlocked the block, so the values
    // are complete once this line arrives.
    const auto handle = static_cast<gm::HGLOBAL>(std::stoi(holder.ReadLine()));
    float values[6] = {};
    ASSERT_TRUE(gm::GlobalRead(handle, 0, values, sizeof values));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], static_cast<float>(i + 1));

    auto *block = static_cast<float *>(gm::GlobalLock(handle));
    ASSERT_NE(block, nullptr);
    block[5] = 0.25f;
    EXPECT_TRUE(gm::GlobalUnlock(handle));
    EXPECT_EQ(ReadInChild(handle), " 1 2 3 4 5 0.25");
    // GlobalFree gives 0 for success, so any other value is the refusal. The holder's own free
    // must still succeed afterwards: its exit code is 0 then and 4 otherwise.
    EXPECT_NE(gm::GlobalFree(handle), 0) << "only the owner frees a block";

    holder.WriteLine();
    EXPECT_EQ(holder.Wait(), 0u);
    EXPECT_EQ(gm::GlobalSize(handle), 0u) << "gone with its owner's free";
}

TEST(BlocksBetweenProcesses, ReadersSeeWholeColoursWhileAnotherProcessWrites) {
    const gm::HGLOBAL handle = BlockOf(0.0f);
    ASSERT_NE(handle, 0);
    Child writer("flip " + std::to_string(handle) + " 3000");
    ASSERT_TRUE(writer.started());
    // The writer puts one generation into all six values under one lock, so within a read each
    // value must equal v[0]. `mixed` counts those that differ.
    long reads = 0, mixed = 0;
    float last = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Generations may be missed between reads, but 3000 stays in the block after the writer's last
    // round, so the loop ends there. The 20 s limit ends it if the writer stops early.
    while (last < 3000 && std::chrono::steady_clock::now() < until) {
        float v[6];
        ASSERT_TRUE(gm::GlobalRead(handle, 0, v, sizeof v));
        ++reads;
        for (int i = 1; i < 6; ++i) mixed += v[i] != v[0];
        last = v[0];
    }
    EXPECT_EQ(writer.Wait(), 0u);
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    EXPECT_EQ(gm::GlobalFree(handle), 0);
}

TEST(BlocksBetweenProcesses, AWriterTerminatedInsideTheLockLeavesTheBlockWhole) {
    const gm::HGLOBAL handle = BlockOf(7.0f);
    ASSERT_NE(handle, 0);
    Child writer("die-locked " + std::to_string(handle));
    // "locked" comes after the child has written -1 into the first three values, so from here the
    // block is half written and its lock is held.
    ASSERT_EQ(writer.ReadLine(), "locked");
    // While it holds the lock, a write is refused as busy after the bounded wait.
    const float one = 1.0f;
    int reason = 0;
    EXPECT_EQ(dz_block_write(handle, &one, sizeof one, &reason), DZ_BLOCK_BUSY);
    EXPECT_EQ(reason, EBUSY);
    writer.Terminate();
    // TerminateProcess only starts the ending. Waiting makes sure the process is gone, and its
    // lock abandoned, before the next GlobalLock.
    writer.Wait();
    // The next writer takes the abandoned lock over and starts from the last whole state.
    auto *values = static_cast<float *>(gm::GlobalLock(handle));
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], 7.0f) << i;
    values[0] = 8.0f;
    EXPECT_TRUE(gm::GlobalUnlock(handle));
    EXPECT_EQ(ReadInChild(handle), " 8 7 7 7 7 7");
    EXPECT_EQ(gm::GlobalFree(handle), 0);
}

TEST(BlocksBetweenProcesses, AFreedBlockReadsAsGoneWhileAnotherProcessStillMapsIt) {
    const gm::HGLOBAL handle = BlockOf(3.0f);
    ASSERT_NE(handle, 0);
    Child keeper("keep " + std::to_string(handle));
    // "mapped" follows the child's first read, so the free below happens while that process has
    // the block open.
    ASSERT_EQ(keeper.ReadLine(), "mapped");
    EXPECT_EQ(gm::GlobalFree(handle), 0);
    EXPECT_EQ(ReadInChild(handle), "gone");
    keeper.WriteLine();
    EXPECT_EQ(keeper.ReadLine(), "gone");
    EXPECT_EQ(keeper.Wait(), 0u);
    // Cleared first, so that the ENOENT below can only come from this GlobalSize call.
    errno = 0;
    EXPECT_EQ(gm::GlobalSize(handle), 0u);
    EXPECT_EQ(errno, ENOENT);
}

TEST(BlockLibrary, ReadsWritesAndRefusesWithAStatusAndAReason) {
    const gm::HGLOBAL handle = BlockOf(2.0f);
    ASSERT_NE(handle, 0);
    std::uint32_t size = 0;
    // Starts at -1 so that the 0 expected below shows that a successful call sets the reason too.
    int reason = -1;
    EXPECT_EQ(dz_block_size(handle, &size, &reason), DZ_BLOCK_OK);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(reason, 0);
    const float two[2] = {0.5f, 0.75f};
    // Writes 8 of the 24 bytes. The values behind them keep their 2.0, which back[2] shows.
    EXPECT_EQ(dz_block_write(handle, two, sizeof two, nullptr), DZ_BLOCK_OK);
    float back[6];
    EXPECT_EQ(dz_block_read(handle, back, sizeof back, nullptr), DZ_BLOCK_OK);
    EXPECT_EQ(back[0], 0.5f);
    EXPECT_EQ(back[1], 0.75f);
    EXPECT_EQ(back[2], 2.0f);
    // 28 bytes is one float more than the block, and than `back`, holds, so the call must refuse
    // before it copies anything.
    EXPECT_EQ(dz_block_read(handle, back, 28, &reason), DZ_BLOCK_TOO_SMALL);
    // Handle 0 is a bad argument, while a number whose block has been freed, as at the end of this
    // test, is not found.
    EXPECT_EQ(dz_block_size(0, nullptr, &reason), DZ_BLOCK_BAD_ARGUMENT);
    EXPECT_EQ(reason, EINVAL);
    EXPECT_EQ(dz_block_folder_problem(), nullptr);
    EXPECT_EQ(dz_block_folder(), nullptr) << "a folder on a system without one";
    EXPECT_EQ(gm::GlobalFree(handle), 0);
    EXPECT_EQ(dz_block_read(handle, back, 4, &reason), DZ_BLOCK_NOT_FOUND);
    EXPECT_EQ(reason, ENOENT);
}

}  // namespace
