// A cgroup of a checking child's own, below the one maphost is in, that bounds the memory and
// the tasks of the child and of everything it starts together (posix/sandbox.cpp). Made where
// the system has the controller and lets this user make and write such a group (cgroup v1's
// memory and pids hierarchies, or cgroup v2 where the controllers reach maphost's group's
// children); whatever it cannot bound is left to the parent's watch over the process tree.
#ifndef DOZIDADAD_HOST_POSIX_CGROUP_BOUND_H
#define DOZIDADAD_HOST_POSIX_CGROUP_BOUND_H

#include <cstdint>
#include <string>
#include <vector>

namespace maphost {

class CgroupBound {
  public:
    // Makes the groups (one per hierarchy that holds a controller) with these bounds, as far as
    // it can; nothing when neither controller can be had.
    CgroupBound(std::uint64_t memory_bytes, int tasks);
    // Removes the groups: only once no process is in them (ReapTheRest has run).
    ~CgroupBound();
    CgroupBound(const CgroupBound &) = delete;
    CgroupBound &operator=(const CgroupBound &) = delete;

    bool bounds_memory() const { return !memory_dir_.empty(); }
    bool bounds_tasks() const { return !pids_dir_.empty(); }
    // The cgroup.procs files a child writes "0" into to join; done before it forks anything.
    const std::vector<std::string> &join_files() const { return join_files_; }

    // The memory the group is charged with now (its processes' and its tmpfs files').
    std::uint64_t Memory() const;
    // Whether the group's memory ever reached the bound (the kernel reclaimed or killed).
    bool MemoryBoundReached() const;
    // The tasks in it now, and whether a fork or a thread was ever refused at the bound.
    int Tasks() const;
    bool TaskBoundReached() const;

  private:
    std::string memory_dir_, pids_dir_;  // each "" when not bounded here
    bool memory_v2_ = false, pids_v2_ = false;
    std::vector<std::string> made_;  // folders to remove, the deepest first
    std::vector<std::string> join_files_;
};

}  // namespace maphost

#endif  // DOZIDADAD_HOST_POSIX_CGROUP_BOUND_H
