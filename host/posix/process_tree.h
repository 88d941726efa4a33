// What the processes below maphost use together, from /proc: the watch over a checking child's
// whole group where no cgroup bounds it (posix/sandbox.cpp).
#ifndef DOZIDADAD_HOST_POSIX_PROCESS_TREE_H
#define DOZIDADAD_HOST_POSIX_PROCESS_TREE_H

#include <sys/types.h>

#include <cstdint>

namespace maphost {

struct TreeUse {
    int processes = 0;           // living processes below `root`, zombies not counted
    int tasks = 0;               // their threads
    std::uint64_t resident = 0;  // the sum of their resident memory, in bytes
};

// Every living descendant of `root`, however deep, by the parent links in /proc/<pid>/stat
// (readable for any process, also one that made itself not dumpable); `root` itself is not
// counted. All zero without /proc.
TreeUse DescendantsOf(pid_t root);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_POSIX_PROCESS_TREE_H
