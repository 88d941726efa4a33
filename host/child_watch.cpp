/*
 * Follows a running child until it ends or goes past a bound, and turns what it wrote and how it
 * ended into a ChildRun. WatchChild gathers the raw text, TakeNotes strips the leading notes from
 * it, and SortEnded sorts what remains. SortBoundsReached has to come last: it overwrites run.end
 * and reads the left_running count that TakeNotes adds up.
 */
#include "child_watch.h"

#include <algorithm>
#include <cstdlib>

namespace maphost {

using namespace child_protocol;

bool WatchChild(RunningChild &child, std::chrono::seconds deadline, ChildRun &run,
                std::string &received) {
    bool pipe_open = true;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // A closed pipe does not end the watch. The child may run on without it, so its use and
        // the deadline are still checked.
        if (pipe_open) pipe_open = child.Drain(received);
        if (child.HasEnded()) break;
        const RunningChild::Use use = child.InUse();
        run.output = use.output;
        if (use.memory > kChildMemoryBound || use.memory_bound_reached) {
            run.end = ChildRun::End::kTooBig;
            return false;
        }
        // The child's own process besides the plug-in's tasks (the sandbox's relay).
        if (use.tasks > kChildTaskBound + 1 || use.task_bound_reached) {
            run.end = ChildRun::End::kTooMany;
            return false;
        }
        if (use.output > kChildOutputBound) {
            run.end = ChildRun::End::kTooLoud;
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.end = ChildRun::End::kHung;
            return false;
        }
        // Never waits past the deadline, nor longer than one tick, so that the bounds are looked
        // at again even when the child stays silent.
        child.Wait(std::min(left, kTick), pipe_open);
    }
    child.Drain(received);  // what it wrote just before it ended
    run.output = child.InUse().output;
    return true;
}

std::string TakeNotes(const std::string &received, ChildRun &run) {
    std::size_t at = 0;
    for (;;) {
        if (at >= received.size()) break;
        const char mark = received[at];
        if (mark != kSandboxed && mark != kNoSandbox && mark != kLeftRunning &&
            mark != kTaskProcess)
            break;
        // A note runs from its mark to the end of its line. One without a newline is not taken and
        // stays in the rest.
        const std::size_t end = received.find('\n', at);
        if (end == std::string::npos) break;
        const std::string text = received.substr(at + 1, end - at - 1);
        if (mark == kNoSandbox) run.no_sandbox = text;
        if (mark == kLeftRunning) run.left_running += std::atoi(text.c_str());
        at = end + 1;
    }
    return received.substr(at);
}

void SortEnded(const ChildEnd &end, const std::string &received, ChildRun &run) {
    if (end.crashed) {
        run.end = ChildRun::End::kCrashed;
        run.crash_code = end.crash_code;
    } else if (end.exit_code == 0 && !received.empty() && received[0] == kAnswerMark) {
        run.end = ChildRun::End::kAnswered;
        run.answer = received.substr(1);
    } else if (end.exit_code == kWorkThrew && !received.empty() && received[0] == kThrewMark) {
        run.end = ChildRun::End::kThrew;
        run.thrown = received.substr(1, 200);
    } else {
        run.end = ChildRun::End::kNoAnswer;
        run.exit_code = end.exit_code;
    }
}

void SortBoundsReached(const RunningChild::Use &use, ChildRun &run) {
    // Memory is tested first, so a run that reached both bounds is reported as too big. With
    // neither reached, the earlier verdict stands.
    if (use.memory_bound_reached)
        run.end = ChildRun::End::kTooBig;
    else if (use.task_bound_reached || run.left_running + 1 > kChildTaskBound)
        run.end = ChildRun::End::kTooMany;
}

}  // namespace maphost
