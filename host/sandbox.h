// Plug-in code run in a child process of its own, so that a plug-in that crashes, hangs, eats
// memory or starts processes of its own fails what it was asked instead of taking maphost
// with it. This catches faulty plug-ins, not hostile ones: code that runs inside a process can
// always lie about itself, and a determined one can escape what a process may do to its child.
#ifndef DOZIDADAD_HOST_SANDBOX_H
#define DOZIDADAD_HOST_SANDBOX_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace maphost {

// The most memory a child may use: 2 GiB.
inline constexpr std::uint64_t kChildMemoryBound = std::uint64_t{2} << 30;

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
    std::string answer;           // what the child wrote
    int exit_code = 0;            // kNoAnswer
    std::int64_t crash_code = 0;  // kCrashed: the signal (Linux) or the exception code (Windows)
    int left_running = 0;         // processes it started that were still running at its end: killed
    bool not_stopped = false;     // some processes it started could not be stopped in time
    std::chrono::seconds deadline{0};

    bool answered() const { return end == End::kAnswered; }
    // What went wrong, as one phrase ("hung: no answer within 20 s, killed"); for kAnswered
    // the empty text.
    std::string Failure() const;
    // What the run left behind, as one phrase ("it left 2 processes running, killed"), or "".
    std::string Leftovers() const;
};

// Runs the child task `task` (RunChildTask in commands.h) on the plug-in file `path` in a child
// process and returns what it answered. The deadline is kept here, not in the child: at the
// deadline everything the child started is killed. Whatever ends the run, every process it
// started is killed before this returns. Not thread-safe: maphost runs one child at a time.
//
// On Linux the child is a fork, the leader of a process group of its own, with limits on
// processor time, memory and processes set before the task runs; it cannot leave that group
// (nor can what it starts), and maphost, as their subreaper, inherits what escapes. maphost
// must have no other children meanwhile.
//
// On Windows the child is maphost.exe started again with the hidden first word kChildWord, in a
// job object that limits its memory, its processes and its processor time and kills everything
// in it when closed, which it is at the deadline and at the end of every run.
ChildRun RunInChild(const std::string &task, const std::string &path,
                    std::chrono::seconds deadline);

// What the parent and its child agree on, on both systems (posix/sandbox.cpp,
// win32/sandbox.cpp).
namespace child_protocol {
// How often the parent looks at the child while it runs.
inline constexpr auto kTick = std::chrono::milliseconds(20);
// How long killed processes get to go away.
inline constexpr auto kReapBound = std::chrono::seconds(5);
// The most of a child's answer kept; a plug-in that writes on and on into the pipe is cut off.
inline constexpr std::size_t kAnswerBound = std::size_t{1} << 20;
// The first byte of every answer, so that an empty answer differs from none.
inline constexpr char kAnswerMark = '=';
// The exit code of a child whose task threw instead of answering.
inline constexpr int kWorkThrew = 121;
}  // namespace child_protocol

// How a child's crash is said, for ChildRun::Failure (posix/sandbox.cpp, win32/sandbox.cpp):
// whether the system ended it for using up its processor time, and otherwise the crash as one
// phrase ("crashed with signal 11 (Segmentation fault)").
bool UsedUpProcessorTime(std::int64_t crash_code);
std::string CrashPhrase(std::int64_t crash_code);

// Windows: maphost.exe started as such a child has these words: kChildWord, the task, the
// answer pipe's handle and the plug-in's path. ChildMain runs the task and writes its answer.
inline constexpr const char *kChildWord = "--run-as-checking-child";
int ChildMain(const std::vector<std::string> &words);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_SANDBOX_H
