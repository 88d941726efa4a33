// A second process for the shared-block tests. Commands:
//   flip HANDLE MILLIS  write generation g into every value of the block, one value at a time,
//                       g = 1, 2, 3 ... until MILLIS ms have passed; print the last g
//   orphan              allocate a block, print its handle, end without freeing it
//   hold                allocate a block, print its handle, free it when stdin closes
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "globalmem.h"

int main(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "flip") == 0 && argc == 4) {
        const auto handle = static_cast<HGLOBAL>(std::atoi(argv[2]));
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
        const std::uint32_t count = GlobalSize(handle) / 4;
        if (count == 0) return 2;
        std::uint32_t generation = 0;
        while (std::chrono::steady_clock::now() < until) {
            ++generation;
            auto *values = static_cast<volatile float *>(GlobalLock(handle));
            if (values == nullptr) return 3;
            for (std::uint32_t i = 0; i < count; ++i) {
                values[i] = static_cast<float>(generation);
                // Stretch the write so that unprotected readers would see it half done.
                for (int spin = 0; spin < 20; ++spin) asm volatile("");
            }
            GlobalUnlock(handle);
        }
        std::printf("%u\n", generation);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "orphan") == 0 || std::strcmp(argv[1], "hold") == 0)) {
        const HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 24);
        std::printf("%u\n", static_cast<unsigned>(handle));
        std::fflush(stdout);
        if (handle == 0) return 2;
        if (argv[1][0] == 'o') _exit(0);
        char c;
        while (read(0, &c, 1) > 0) {
        }
        return GlobalFree(handle) == 0 ? 0 : 4;
    }
    std::fprintf(stderr, "usage: block_writer flip HANDLE MILLIS | orphan | hold\n");
    return 2;
}
