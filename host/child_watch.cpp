#include "child_watch.h"

#include <algorithm>

namespace maphost {

using namespace child_protocol;

bool WatchChild(RunningChild &child, std::chrono::seconds deadline, ChildRun &run,
                std::string &received) {
    bool pipe_open = true;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (pipe_open) pipe_open = child.Drain(received);
        if (child.HasEnded()) break;
        if (child.MemoryBytes() > kChildMemoryBound) {
            run.end = ChildRun::End::kTooBig;
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.end = ChildRun::End::kHung;
            return false;
        }
        child.Wait(std::min(left, kTick), pipe_open);
    }
    child.Drain(received);  // what it wrote just before it ended
    return true;
}

void SortEnded(const ChildEnd &end, const std::string &received, ChildRun &run) {
    if (end.crashed) {
        run.end = ChildRun::End::kCrashed;
        run.crash_code = end.crash_code;
    } else if (end.exit_code == 0 && !received.empty() && received[0] == kAnswerMark) {
        run.end = ChildRun::End::kAnswered;
        run.answer = received.substr(1);
    } else {
        run.end = ChildRun::End::kNoAnswer;
        run.exit_code = end.exit_code;
    }
}

}  // namespace maphost
