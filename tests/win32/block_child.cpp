// A second process for the Windows block tests. Commands:
//   hold               allocate a 24-byte block, write 1 .. 6 into it, print its handle, then
//                      wait; free it when a line comes on stdin
//   read HANDLE        print the block's six values, one line; "gone" when it cannot be read
//   keep HANDLE        map the block by reading it once, print "mapped", wait for a line on
//                      stdin, then print what a read gives now (the values, or "gone")
//   flip HANDLE N      N writes of generation g = 1 .. N into every value, one at a time
//   die-locked HANDLE  take the block for writing, write half of it, print "locked", then wait
//                      to be terminated
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "globalmem.h"

namespace {

void PrintValues(HGLOBAL handle) {
    float values[6];
    if (!GlobalRead(handle, 0, values, sizeof values)) {
        std::printf("gone\n");
        return;
    }
    for (const float v : values) std::printf(" %g", static_cast<double>(v));
    std::printf("\n");
}

bool WaitForLine() {
    char line[64];
    return std::fgets(line, sizeof line, stdin) != nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string command = argc >= 2 ? argv[1] : "";
    const auto handle = static_cast<HGLOBAL>(argc >= 3 ? std::atoi(argv[2]) : 0);
    if (command == "hold" && argc == 2) {
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 24);
        auto *values = static_cast<float *>(h != 0 ? GlobalLock(h) : nullptr);
        if (values == nullptr) return 2;
        for (int i = 0; i < 6; ++i) values[i] = static_cast<float>(i + 1);
        GlobalUnlock(h);
        std::printf("%u\n", static_cast<unsigned>(h));
        WaitForLine();
        return GlobalFree(h) == 0 ? 0 : 4;
    }
    if (command == "read" && argc == 3) {
        PrintValues(handle);
        return 0;
    }
    if (command == "keep" && argc == 3) {
        float first;
        if (!GlobalRead(handle, 0, &first, sizeof first)) return 3;
        std::printf("mapped\n");
        WaitForLine();
        PrintValues(handle);
        return 0;
    }
    if (command == "flip" && argc == 4) {
        const int rounds = std::atoi(argv[3]);
        for (int g = 1; g <= rounds; ++g) {
            auto *values = static_cast<volatile float *>(GlobalLock(handle));
            if (values == nullptr) return 3;
            for (int i = 0; i < 6; ++i) values[i] = static_cast<float>(g);
            GlobalUnlock(handle);
        }
        return 0;
    }
    if (command == "die-locked" && argc == 3) {
        auto *values = static_cast<float *>(GlobalLock(handle));
        if (values == nullptr) return 3;
        for (int i = 0; i < 3; ++i) values[i] = -1.0f;
        std::printf("locked\n");
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::fprintf(stderr, "usage: block_child hold | read H | keep H | flip H N | die-locked H\n");
    return 2;
}
