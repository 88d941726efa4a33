// Plug-in code run in a child process of its own, so that a plug-in that crashes, hangs, eats
// memory or starts processes of its own fails what it was asked instead of taking maphost
// with it. This catches faulty plug-ins, not hostile ones: code that runs inside a process can
// always lie about itself, and a determined one can escape what a process may do to its child.
#ifndef DOZIDADAD_HOST_SANDBOX_H
#define DOZIDADAD_HOST_SANDBOX_H

#include <chrono>
#include <functional>
#include <string>

namespace maphost {

// How a run in a child ended.
struct ChildRun {
    enum class End {
        kAnswered,    // the child wrote its answer and exited with 0
        kNoAnswer,    // it exited otherwise, or without an answer
        kCrashed,     // a signal ended it before the deadline
        kHung,        // no answer by the deadline: killed
        kTooBig,      // its memory grew beyond the bound: killed
        kNotStarted,  // no pipe or no process could be had
    };
    End end = End::kNotStarted;
    std::string answer;        // what the child wrote
    int exit_code = 0;         // kNoAnswer
    int signal_number = 0;     // kCrashed
    int left_running = 0;      // processes it started that were still running at its end: killed
    bool not_stopped = false;  // some processes it started could not be stopped in time
    std::chrono::seconds deadline{0};

    bool answered() const { return end == End::kAnswered; }
    // What went wrong, as one phrase ("hung: no answer within 20 s, killed"); for kAnswered
    // the empty text.
    std::string Failure() const;
    // What the run left behind, as one phrase ("it left 2 processes running, killed"), or "".
    std::string Leftovers() const;
};

// Runs `work` in a child process and returns what it answered. The child is the leader of a
// process group of its own, with limits on processor time, memory and processes set before
// `work` runs, and cannot leave that group (nor can what it starts). The deadline is kept
// here, not in the child: at the deadline the whole group is killed. Whatever ends the run,
// every process it started is killed and waited for before this returns. Not thread-safe:
// maphost runs one child at a time, and must have no other children meanwhile.
ChildRun RunInChild(const std::function<std::string()> &work, std::chrono::seconds deadline);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_SANDBOX_H
