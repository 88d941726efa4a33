// What allocating a block costs, for bench/posix/run_block_bench.sh, which gives it a private
// /dev/shm and runtime folder. Commands:
//   allocs N        N allocations in one process: median and worst µs of each, then frees them
//   first           this process's first allocation (with its sweep of dead blocks), in µs
//   orphans N       allocate N blocks and end without freeing them, as a killed host would
//   plant DIR N     N empty files named as another user's liveness tokens used to be, in DIR
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "globalmem.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

int Allocs(int count) {
    std::vector<double> took;
    std::vector<HGLOBAL> handles;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 36);
        took.push_back(MicrosecondsSince(start));
        if (h == 0) return 2;
        handles.push_back(h);
    }
    for (const HGLOBAL h : handles) GlobalFree(h);
    // The first one sweeps; it is measured apart, by "first".
    took.erase(took.begin());
    std::sort(took.begin(), took.end());
    std::printf("%.1f %.1f\n", took[took.size() / 2], took.back());
    return 0;
}

int First() {
    const auto start = Clock::now();
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 36);
    const double took = MicrosecondsSince(start);
    if (h == 0 || GlobalFree(h) != 0) return 2;
    std::printf("%.1f\n", took);
    return 0;
}

int Orphans(int count) {
    for (int i = 0; i < count; ++i) {
        if (GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 36) == 0) return 2;
    }
    _exit(0);  // no destructors: the token file stays, as a killed process leaves it
}

int Plant(const std::string &folder, int count) {
    const std::string prefix = folder + "/dozidadad-gm." + std::to_string(getuid()) + ".owner.";
    for (int i = 1; i <= count; ++i) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016" PRIx64, static_cast<std::uint64_t>(i));
        const int fd = open((prefix + hex).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) return 2;
        close(fd);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "allocs" && argc == 3) return Allocs(std::atoi(argv[2]));
    if (command == "first" && argc == 2) return First();
    if (command == "orphans" && argc == 3) return Orphans(std::atoi(argv[2]));
    if (command == "plant" && argc == 4) return Plant(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: block_bench allocs N | first | orphans N | plant DIR N\n");
    return 2;
}
