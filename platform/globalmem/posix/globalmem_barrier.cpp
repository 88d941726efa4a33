// Every thread of this process through a full memory barrier at once: Linux's membarrier.
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "globalmem_system.h"

namespace dz::globalmem {
namespace {

long Membarrier(int command) {
    return syscall(__NR_membarrier, command, 0, 0);
}

}  // namespace

bool CanBarrierAllThreads() {
    const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    return supported > 0 && (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
           Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

bool BarrierAllThreads() {
    return Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

}  // namespace dz::globalmem
