// Every thread of this process through a full memory barrier at once: Linux's membarrier.
//
// The private expedited barrier needs the process registered first, and registering waits for
// an RCU grace period once the process has a second thread (10-40 ms on a loaded machine; an
// editor's toolkit has its threads running by the time the editor reads its block). Readers
// need nothing of the registration, only the unmapper's barrier does: so the first mapping asks
// only whether the barrier exists, and the first barrier registers. A process that never
// unmaps a block (an editor that reads its block and writes it at Ok) never waits for it.
// While the process still has only one thread the kernel skips that wait, so a host that maps
// its first block before it starts threads registers at once, and its first unmap waits not.
// Should the registration fail all the same, the barrier over the whole system, which needs
// none, stands in (it waits for a grace period each time).
#include <fcntl.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "globalmem_system.h"

namespace dz::globalmem {
namespace {

long Membarrier(int command) {
    return syscall(__NR_membarrier, command, 0, 0);
}

std::atomic<long> g_supported{0};       // what the query answered
std::atomic<bool> g_registered{false};  // registering twice is harmless

bool Register() {
    if (Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0) return false;
    g_registered.store(true, std::memory_order_relaxed);
    return true;
}

// Whether this is the process's only thread, from the "Threads:" line of /proc/self/status;
// false when that cannot be read.
bool OnlyThread() {
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    const char *line = std::strstr(text, "\nThreads:");
    return line != nullptr && std::strtol(line + 9, nullptr, 10) == 1;
}

}  // namespace

bool CanBarrierAllThreads() {
    const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    g_supported.store(supported > 0 ? supported : 0, std::memory_order_relaxed);
    constexpr long kNeeded =
        MEMBARRIER_CMD_PRIVATE_EXPEDITED | MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED;
    const bool can = supported > 0 && (supported & kNeeded) == kNeeded;
    if (can && OnlyThread()) Register();
    return can;
}

bool BarrierAllThreads() {
    if (!g_registered.load(std::memory_order_relaxed) && !Register())
        return (g_supported.load(std::memory_order_relaxed) & MEMBARRIER_CMD_GLOBAL) != 0 &&
               Membarrier(MEMBARRIER_CMD_GLOBAL) == 0;
    return Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

}  // namespace dz::globalmem
