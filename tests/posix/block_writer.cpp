// A second process for the shared-block tests. Commands:
//   flip HANDLE MILLIS  write generation g into every value of the block, one value at a time,
//                       g = 1, 2, 3 ... until MILLIS ms have passed; print the last g
//   orphan              allocate a block, print its handle, end without freeing it
//   hold [N]            allocate N blocks (1), write 8 h + i into value i of block h, print
//                       each handle, then "ready"; free them when stdin closes
//   claim HANDLE        allocate one block trying HANDLE first, print what it got, free it;
//                       on failure say why on stderr
//   read HANDLE         print the block's values, one line
//   closed-stdio        with descriptors 0, 1 and 2 closed: allocate, write, read and free a
//                       block; exit 0 if none of the three was taken meanwhile, 5 if one was
//   replace HANDLE N    N times: allocate HANDLE, write the round number into value 0, print
//                       the handle, wait for a line on stdin, free it
//   lock HANDLE         take the block for writing, print "locked", unlock when stdin closes
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "globalmem.h"
#include "globalmem_handles.h"

// Under LeakSanitizer, which stops with a fatal error where /proc is hidden (as one test
// hides it on purpose) and cannot read its options from the environment there either.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options() {
    return access("/proc/self", F_OK) == 0 ? "" : "detect_leaks=0";
}
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_options() {
    return __asan_default_options();
}

namespace {

HGLOBAL Allocate() {
    return GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 24);
}

void WaitForEndOfInput() {
    char c;
    while (read(0, &c, 1) > 0) {
    }
}

bool ReadLine() {
    char c;
    while (read(0, &c, 1) == 1) {
        if (c == '\n') return true;
    }
    return false;
}

int Flip(HGLOBAL handle, int millis) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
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

int Hold(int count) {
    std::vector<HGLOBAL> handles;
    for (int i = 0; i < count; ++i) {
        const HGLOBAL h = Allocate();
        if (h == 0) {
            std::perror("block_writer: GlobalAlloc");
            return 2;
        }
        handles.push_back(h);
        auto *values = static_cast<float *>(GlobalLock(h));
        if (values == nullptr) return 3;
        for (int v = 0; v < 6; ++v) values[v] = static_cast<float>(8 * h + v);
        GlobalUnlock(h);
        std::printf("%u\n", static_cast<unsigned>(h));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    WaitForEndOfInput();
    for (const HGLOBAL h : handles) {
        if (GlobalFree(h) != 0) return 4;
    }
    return 0;
}

int Replace(HGLOBAL handle, int rounds) {
    for (int round = 1; round <= rounds; ++round) {
        dz::globalmem::SetNextHandle(handle);
        if (Allocate() != handle) return 2;
        auto *values = static_cast<float *>(GlobalLock(handle));
        if (values == nullptr) return 3;
        values[0] = static_cast<float>(round);
        GlobalUnlock(handle);
        std::printf("%u\n", static_cast<unsigned>(handle));
        std::fflush(stdout);
        const bool more = ReadLine();
        if (GlobalFree(handle) != 0) return 4;
        if (!more) break;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
    const auto number = [&](int i) { return argc > i ? std::atoi(argv[i]) : 0; };
    const auto handle = static_cast<HGLOBAL>(number(2));
    if (command == "flip" && argc == 4) return Flip(handle, number(3));
    if (command == "hold" && argc <= 3) return Hold(argc == 3 ? number(2) : 1);
    if (command == "replace" && argc == 4) return Replace(handle, number(3));
    if (command == "orphan" && argc == 2) {
        const HGLOBAL h = Allocate();
        std::printf("%u\n", static_cast<unsigned>(h));
        std::fflush(stdout);
        _exit(h == 0 ? 2 : 0);
    }
    if (command == "claim" && argc == 3) {
        dz::globalmem::SetNextHandle(handle);
        const HGLOBAL h = Allocate();
        if (h == 0) {
            const int error = errno;
            const std::string folder = GlobalFolderProblem();
            std::fprintf(stderr, "block_writer: %s\n",
                         folder.empty() ? std::strerror(error) : folder.c_str());
        }
        std::printf("%u\n", static_cast<unsigned>(h));
        return h != 0 && GlobalFree(h) == 0 ? 0 : 2;
    }
    if (command == "closed-stdio" && argc == 2) {
        for (int fd = 0; fd <= 2; ++fd) close(fd);
        const HGLOBAL h = Allocate();
        if (h == 0) return 2;
        auto *values = static_cast<float *>(GlobalLock(h));
        if (values == nullptr) return 3;
        values[0] = 1.0f;
        GlobalUnlock(h);
        float back = 0;
        if (!GlobalRead(h, 0, &back, sizeof back) || back != 1.0f || GlobalFree(h) != 0) return 4;
        for (int fd = 0; fd <= 2; ++fd) {
            if (fcntl(fd, F_GETFD) != -1) return 5;
        }
        return 0;
    }
    if (command == "read" && argc == 3) {
        float values[6];
        if (!GlobalRead(handle, 0, values, sizeof values)) {
            std::perror("block_writer: GlobalRead");
            return 3;
        }
        for (const float v : values) std::printf(" %.9g", static_cast<double>(v));
        std::printf("\n");
        return 0;
    }
    if (command == "lock" && argc == 3) {
        if (GlobalLock(handle) == nullptr) return 3;
        std::printf("locked\n");
        std::fflush(stdout);
        WaitForEndOfInput();
        return GlobalUnlock(handle) ? 0 : 4;
    }
    std::fprintf(stderr,
                 "usage: block_writer flip HANDLE MILLIS | orphan | hold [N] | claim HANDLE |"
                 " read HANDLE | replace HANDLE N | lock HANDLE | closed-stdio\n");
    return 2;
}
