// Plug-in code run in a child process of its own, so that a plug-in that crashes, hangs, eats
// memory, floods its output or starts processes of its own fails what it was asked instead of
// taking maphost with it. Where the system lets the child have a sandbox (Linux: user, PID,
// mount and network namespaces over a private root; Windows: a job and a restricted token),
// this holds against hostile plug-ins too: the plug-in cannot see, signal or trace maphost,
// nor touch the user's files but the block folder, and what it and everything it starts use
// together is bounded. Where there is none, maphost says so in one line and still keeps the
// bounds and refuses the calls that would reach it; a plug-in can always lie about itself.
#ifndef DOZIDADAD_HOST_SANDBOX_H
#define DOZIDADAD_HOST_SANDBOX_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace maphost {

// The most memory a child and everything it starts may use together: 2 GiB.
inline constexpr std::uint64_t kChildMemoryBound = std::uint64_t{2} << 30;
// The most processes and threads they may run at once: the eight threads of the thread check
// and room for a helper or two.
inline constexpr int kChildTaskBound = 32;
// The most they may write to their standard output and error together; beyond it the run is a
// fault. The first kShownOutput bytes go to maphost's standard error, the rest is counted.
inline constexpr std::uint64_t kChildOutputBound = std::uint64_t{16} << 20;
inline constexpr std::size_t kShownOutput = 4096;
// The largest file they may write.
inline constexpr std::uint64_t kChildFileBound = std::uint64_t{64} << 20;

// How a run in a child ended.
struct ChildRun {
    enum class End {
        kAnswered,    // the child wrote its answer and exited with 0
        kNoAnswer,    // it exited otherwise, or without an answer
        kCrashed,     // a signal ended it before the deadline
        kHung,        // no answer by the deadline: killed
        kTooBig,      // its memory, with its children's, grew beyond the bound: killed
        kTooMany,     // it and its children ran more than kChildTaskBound tasks: killed
        kTooLoud,     // they wrote more than kChildOutputBound: killed
        kThrew,       // the task threw instead of answering
        kNotStarted,  // no pipe or no process could be had
    };
    End end = End::kNotStarted;
    std::string answer;           // what the child wrote
    int exit_code = 0;            // kNoAnswer
    std::int64_t crash_code = 0;  // kCrashed: the signal (Linux) or the exception code (Windows)
    std::string thrown;           // kThrew: what it threw
    int left_running = 0;         // processes it started that were still running at its end: killed
    bool not_stopped = false;     // some processes it started could not be stopped in time
    bool reached_out = false;     // one of them was ended for a call that would reach maphost
    std::string no_sandbox;       // the child ran without a sandbox: why
    std::uint64_t output = 0;     // what it and its children wrote to standard output and error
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
// On Linux the child is a fork in a cgroup of its own where one can be had, the leader of a
// process group of its own, with limits on processor time, memory, file size and processes set
// before the task runs. It makes new user, PID, mount and network namespaces where the kernel
// allows them, and the task runs as pid 1 of the new PID namespace in a private root
// (posix/private_root.h): the end of that process ends every process of the namespace. Where
// there are none, a seccomp filter refuses what would reach maphost, and maphost says so once.
// Its standard output and error are pipes that maphost reads. maphost sums what every process
// below it uses, where no cgroup does, and, as their subreaper, inherits what escapes; it must
// have no other children meanwhile.
//
// On Windows the child is maphost.exe started again with the hidden first word kChildWord, in a
// job object that limits its memory, its processes and its processor time and kills everything
// in it when closed, which it is at the deadline and at the end of every run. maphost.exe's own
// process DACL keeps the child from opening it to terminate, suspend or write it.
ChildRun RunInChild(const std::string &task, const std::string &path,
                    std::chrono::seconds deadline);

// In the child: the deadline of the run, set before the task runs, so that a task can keep
// what it starts within it (sandbox.cpp).
std::chrono::seconds ChildDeadline();
void SetChildDeadline(std::chrono::seconds deadline);

// What the parent and its child agree on, on both systems (posix/sandbox.cpp,
// win32/sandbox.cpp).
namespace child_protocol {
// How often the parent looks at the child while it runs.
inline constexpr auto kTick = std::chrono::milliseconds(20);
// How long killed processes get to go away.
inline constexpr auto kReapBound = std::chrono::seconds(5);
// The most of a child's answer kept; a plug-in that writes on and on into the pipe is cut off.
inline constexpr std::size_t kAnswerBound = std::size_t{1} << 20;
// The first byte of every answer, so that an empty answer differs from none; what follows it
// up to the end is the answer.
inline constexpr char kAnswerMark = '=';
// The first byte of what a task that threw writes instead, followed by what it threw.
inline constexpr char kThrewMark = '!';
// The exit code of a child whose task threw instead of answering.
inline constexpr int kWorkThrew = 121;
// Before the answer, the child may write notes, each a mark, a text and a line end: how it is
// held (kSandboxed, or kNoSandbox and why not), the processes still running when its task was
// done (kLeftRunning and their count) and the process that runs the task (kTaskProcess, its
// process id), which maphost does not count among those left running.
inline constexpr char kSandboxed = 'S';
inline constexpr char kNoSandbox = 'N';
inline constexpr char kLeftRunning = 'L';
inline constexpr char kTaskProcess = 'P';
}  // namespace child_protocol

// How a child's crash is said, for ChildRun::Failure (posix/sandbox.cpp, win32/sandbox.cpp):
// whether the system ended it for using up its processor time, and otherwise the crash as one
// phrase ("crashed with signal 11 (Segmentation fault)").
bool UsedUpProcessorTime(std::int64_t crash_code);
std::string CrashPhrase(std::int64_t crash_code);

// Windows: maphost.exe started as such a child has these words: kChildWord, the task, the
// answer pipe's handle, the deadline in seconds and the plug-in's path. ChildMain runs the task and
// writes its answer.
inline constexpr const char *kChildWord = "--run-as-checking-child";
int ChildMain(const std::vector<std::string> &words);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_SANDBOX_H
