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
    // What the child and everything it started use now, together.
    struct Use {
        std::uint64_t memory = 0;           // 0 when the system cannot tell
        bool memory_bound_reached = false;  // the system held them at kChildMemoryBound
        int tasks = 0;                      // processes and threads; 0 when the system cannot tell
        bool task_bound_reached = false;    // the system refused one beyond kChildTaskBound
        std::uint64_t output = 0;  // bytes written to their standard output and error so far
    };
    virtual Use InUse() = 0;
    // Waits at most `most` for the child to end or (`pipe_open`) to write.
    virtual void Wait(std::chrono::milliseconds most, bool pipe_open) = 0;
};

// Reads the answer into `received` as it comes, until the child itself has ended (never until
// end of file: what the child started may hold the pipe open), the deadline passes, or the
// child and what it started together use more memory, tasks or output than their bounds. True
// when it ended; otherwise run.end says why not (kHung, kTooBig, kTooMany, kTooLoud).
bool WatchChild(RunningChild &child, std::chrono::seconds deadline, ChildRun &run,
                std::string &received);

// How a child that ended, ended, as its system tells.
struct ChildEnd {
    bool crashed = false;         // a signal (Linux) or an exception (Windows) ended it
    std::int64_t crash_code = 0;  // which
    int exit_code = 0;            // otherwise, its exit code
};

// Takes the notes that lead what the child wrote (child_protocol) into `run`; the rest.
std::string TakeNotes(const std::string &received, ChildRun &run);

// Sorts an ended child's run from what it wrote after its notes: crashed, answered (exit code
// 0 and a marked answer), threw (kWorkThrew and what it threw) or gave no answer.
void SortEnded(const ChildEnd &end, const std::string &answer, ChildRun &run);

// What the system saw of the bounds after the child ended overrides how it ended: a child that
// the system held at its memory or task bound, or one of whose processes it killed there, or
// one that left more processes running than the task bound allows, has used too much however
// it ended.
void SortBoundsReached(const RunningChild::Use &use, ChildRun &run);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_CHILD_WATCH_H
