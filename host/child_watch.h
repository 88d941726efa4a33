// The parent's side of a run in a child that is the same on every system: watching the child
// until it ends, and sorting what it came to (child_watch.cpp). What the watch asks of the
// system is a RunningChild (posix/sandbox.cpp, win32/sandbox.cpp).
#ifndef DOZIDADAD_HOST_CHILD_WATCH_H
#define DOZIDADAD_HOST_CHILD_WATCH_H

#include <chrono>
#include <cstdint>
#include <string>

#include "sandbox.h"

namespace maphost {

// A started child and the read end of its answer pipe, as the system sees them.
class RunningChild {
  public:
    virtual ~RunningChild() = default;
    // Reads what the pipe holds now (up to kAnswerBound in all); false once every writer has
    // closed it.
    virtual bool Drain(std::string &received) = 0;
    // True once the child itself has ended. It is not waited for here: until then its process
    // id cannot be taken by another process.
    virtual bool HasEnded() = 0;
    // The memory it uses now; 0 when the system cannot tell.
    virtual std::uint64_t MemoryBytes() = 0;
    // Waits at most `most` for the child to end or (`pipe_open`) to write.
    virtual void Wait(std::chrono::milliseconds most, bool pipe_open) = 0;
};

// Reads the answer into `received` as it comes, until the child itself has ended (never until
// end of file: what the child started may hold the pipe open), the deadline passes or its
// memory grows beyond kChildMemoryBound. True when it ended; otherwise run.end says why not
// (kHung, kTooBig).
bool WatchChild(RunningChild &child, std::chrono::seconds deadline, ChildRun &run,
                std::string &received);

// How a child that ended, ended, as its system tells.
struct ChildEnd {
    bool crashed = false;         // a signal (Linux) or an exception (Windows) ended it
    std::int64_t crash_code = 0;  // which
    int exit_code = 0;            // otherwise, its exit code
};

// Sorts an ended child's run: crashed, answered (exit code 0 and a marked answer) or not.
void SortEnded(const ChildEnd &end, const std::string &received, ChildRun &run);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_CHILD_WATCH_H
