// What a run in a child came to, as said on every system.
#include "sandbox.h"

namespace maphost {
namespace {
// Held without a lock, so it has to be set before another thread reads it; zero until then.
std::chrono::seconds g_child_deadline{0};
}  // namespace

std::chrono::seconds ChildDeadline() {
    return g_child_deadline;
}

void SetChildDeadline(std::chrono::seconds deadline) {
    g_child_deadline = deadline;
}

// Each phrase reads only the fields that belong to `end`; kNotStarted leaves the switch for the
// last line.
std::string ChildRun::Failure() const {
    const std::string seconds = std::to_string(deadline.count()) + " s";
    switch (end) {
        case End::kAnswered:
            return "";
        case End::kHung:
            return "hung: no answer within " + seconds + ", killed";
        case End::kTooBig:
            // Shifting right by 20 turns bytes into MiB: 2 GiB is 2^31 bytes, so this says 2048
            // MiB.
            return "used more than " + std::to_string(kChildMemoryBound >> 20) +
                   " MiB of memory with its children, killed";
        case End::kTooMany:
            return "ran more than " + std::to_string(kChildTaskBound) +
                   " processes and threads, killed";
        case End::kTooLoud:
            return "wrote more than " + std::to_string(kChildOutputBound >> 20) +
                   " MiB to standard output and error, killed";
        case End::kThrew:
            return "threw: " + (thrown.empty() ? std::string("an exception") : thrown);
        case End::kCrashed:
            // Running out of processor time also arrives as a crash code, so it is tested first
            // and told as a hang, with the same deadline in seconds.
            if (UsedUpProcessorTime(crash_code))
                return "hung: used up its processor time (" + seconds + "), killed";
            return CrashPhrase(crash_code);
        case End::kNoAnswer:
            return exit_code == 0 ? "gave no answer"
                                  : "gave no answer (exit code " + std::to_string(exit_code) + ")";
        case End::kNotStarted:
            break;
    }
    return "cannot start a child process";
}

// Does not look at `end`, so a run that answered can have leftovers too. With left_running 1 and
// not_stopped set, it gives "it left 1 process running, killed; processes it started could not be
// stopped".
std::string ChildRun::Leftovers() const {
    std::string text;
    if (left_running > 0)
        text = "it left " + std::to_string(left_running) +
               (left_running == 1 ? " process" : " processes") + " running, killed";
    if (reached_out)
        text += std::string(text.empty() ? "" : "; ") +
                "a process it started tried to trace a process or to reach maphost, killed";
    if (not_stopped)
        text += std::string(text.empty() ? "" : "; ") + "processes it started could not be stopped";
    return text;
}

}  // namespace maphost
