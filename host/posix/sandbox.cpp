// Plug-in code in a forked child on Linux (sandbox.h): a cgroup and a process group of its own,
// rlimits, new namespaces with a private root where the kernel allows them (otherwise a seccomp
// filter that keeps maphost out of its reach), its output through pipes, and maphost as the
// subreaper and the watch over everything below it.
#include "sandbox.h"

#include <dirent.h>
#include <dozidadad/blocks.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "cgroup_bound.h"
#include "child_watch.h"
#include "commands.h"
#include "display_files.h"
#include "private_root.h"
#include "process_tree.h"
#include "read_available.h"
#include "seccomp_filter.h"
#include "system.h"
#include "write_all.h"

// AddressSanitizer (and ThreadSanitizer, MemorySanitizer) reserve terabytes of shadow address
// space when the program starts; under RLIMIT_AS every later mapping would fail, so a build
// with them sets no address-space limit and relies on the resident-memory watch alone.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DZ_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define DZ_SHADOW_MEMORY 1
#endif
#endif

namespace maphost {
namespace {

using Clock = std::chrono::steady_clock;

// Processes and threads a child may add to those its user already runs: the eight threads of
// the thread check and a few more, with room for what the user's other programs start
// meanwhile (RLIMIT_NPROC counts every process of the user, not the child's own).
constexpr rlim_t kTaskHeadroom = 64;
using namespace child_protocol;
// The exit code of a child whose parent went away before it answered.
constexpr int kLostParent = 120;
// The exit code of pid 1 of the new namespaces when it could not make the private root: the
// child then runs the task itself, without a sandbox.
constexpr int kNoPrivateRoot = 119;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The process group of the running child, for a signal that ends maphost meanwhile.
std::atomic<pid_t> g_group{0};

extern "C" void KillGroupAndDie(int signal_number) {
    const pid_t group = g_group.load();
    if (group > 0) kill(-group, SIGKILL);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// While a child runs, SIGINT, SIGTERM or SIGHUP to maphost kill the child's group first: the
// child is in a group of its own, so a terminal's ^C does not reach it. (In the sandbox its
// end ends the task's PID namespace.)
class GroupEndsWithMaphost {
  public:
    GroupEndsWithMaphost() {
        struct sigaction action {};
        action.sa_handler = KillGroupAndDie;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &action, &previous_[i]);
    }
    ~GroupEndsWithMaphost() {
        g_group.store(0);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    GroupEndsWithMaphost(const GroupEndsWithMaphost &) = delete;
    GroupEndsWithMaphost &operator=(const GroupEndsWithMaphost &) = delete;

  private:
    struct sigaction previous_[std::size(kEndingSignals)]{};
};

// maphost is not dumpable while a child runs: a process of the same user without
// CAP_SYS_PTRACE can then neither attach to it nor open its /proc/<pid>/mem, which no seccomp
// filter could tell from another file. The child makes itself dumpable again.
class NotDumpable {
  public:
    NotDumpable() : was_(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }
    ~NotDumpable() {
        if (was_ > 0) prctl(PR_SET_DUMPABLE, was_, 0, 0, 0);
    }
    NotDumpable(const NotDumpable &) = delete;
    NotDumpable &operator=(const NotDumpable &) = delete;

  private:
    int was_;
};

// Lowers a limit to soft / hard, never raising what it is already.
void Lower(int resource, rlim_t soft, rlim_t hard) {
    rlimit now{};
    if (getrlimit(resource, &now) != 0) return;
    hard = std::min(hard, now.rlim_max);
    soft = std::min({soft, now.rlim_cur, hard});
    const rlimit next{soft, hard};
    setrlimit(resource, &next);
}

// The processes and threads of this real user, as RLIMIT_NPROC counts them; 0 when /proc
// cannot tell.
rlim_t TasksOfThisUser() {
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return 0;
    const long me = static_cast<long>(getuid());
    rlim_t tasks = 0;
    while (const dirent *entry = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/status";
        std::FILE *status = std::fopen(path.c_str(), "re");
        if (status == nullptr) continue;
        long uid = -1, threads = 0;
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            std::sscanf(line, "Uid: %ld", &uid);  // the real uid comes first
            std::sscanf(line, "Threads: %ld", &threads);
        }
        std::fclose(status);
        if (uid == me && threads > 0) tasks += static_cast<rlim_t>(threads);
    }
    closedir(proc);
    return tasks;
}

// The per-process limits, set in the child before anything it starts (RLIMIT_NPROC is counted
// before the sandbox's /proc hides the user's other processes).
void SetTaskLimit() {
    // Root is not held to RLIMIT_NPROC; the cgroup or the parent's count bounds it.
    if (getuid() != 0) {
        const rlim_t tasks = TasksOfThisUser();
        if (tasks > 0) Lower(RLIMIT_NPROC, tasks + kTaskHeadroom, tasks + kTaskHeadroom);
    }
}

void SetLimits(std::chrono::seconds deadline) {
    // Processor time a little beyond the deadline: SIGXCPU, then SIGKILL a second later. The
    // deadline itself is kept by the parent; this holds should the parent be stopped.
    const auto seconds = static_cast<rlim_t>(deadline.count());
    Lower(RLIMIT_CPU, seconds + 1, seconds + 2);
    // The most memory a child may use (kChildMemoryBound) is each process's address space
    // and, watched by the parent or held by a cgroup, the resident memory of them all. A
    // check's own needs are far below: eight threads' stacks and malloc arenas reserve about
    // 600 MiB of address space.
#ifndef DZ_SHADOW_MEMORY
    Lower(RLIMIT_AS, kChildMemoryBound, kChildMemoryBound);
#endif
    // No file larger than the bound: SIGXFSZ ends the writer.
    Lower(RLIMIT_FSIZE, kChildFileBound, kChildFileBound);
    // A crash is a failed check, not a core file.
    Lower(RLIMIT_CORE, 0, 0);
}

// Gives up every capability, for good: what the child had as root, or in its own user
// namespace, stays with the parent's steps that made the sandbox. Without CAP_SETPCAP the
// bounding set stays as it is (a user's child has no capabilities to give up).
void DropCapabilities() {
    for (int capability = 0; capability < 64; ++capability)
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno == EINVAL) break;
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2]{};
    syscall(SYS_capset, &header, none);
}

bool WriteFile(const char *path, const std::string &text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// A note for the parent (child_protocol): mark, text, line end.
void Note(int answer_fd, char mark, const std::string &text) {
    std::string line(1, mark);
    line.append(text).push_back('\n');
    WriteAll(answer_fd, line.data(), line.size());
}

std::string Why(const char *step) {
    return std::string(step) + ": " + std::strerror(errno);
}

// New user (mapping this user to itself), PID, mount and network namespaces for what this
// process starts next; as root where user namespaces are off, the other three alone. "" when
// made, otherwise why not. Needs a single-threaded process, which a forked child is.
std::string EnterNamespaces() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    constexpr int kOthers = CLONE_NEWPID | CLONE_NEWNS | CLONE_NEWNET;
    // Without /proc no user namespace can be given its map; root does without one.
    const bool can_map = access("/proc/self/uid_map", F_OK) == 0;
    std::string refused = "unshare: no /proc to map the user in a user namespace";
    if (can_map) {
        if (unshare(CLONE_NEWUSER | kOthers) == 0) {
            // setgroups must be refused before an unprivileged process may write its gid map.
            if (!WriteFile("/proc/self/setgroups", "deny") && errno != ENOENT)
                return Why("deny setgroups");
            if (!WriteFile("/proc/self/uid_map",
                           std::to_string(uid) + " " + std::to_string(uid) + " 1"))
                return Why("map the user");
            if (!WriteFile("/proc/self/gid_map",
                           std::to_string(gid) + " " + std::to_string(gid) + " 1"))
                return Why("map the group");
            return "";
        }
        refused = Why("unshare");
    }
    if (uid == 0 && unshare(kOthers) == 0) return "";
    return refused;
}

// The folders the sandboxed task needs, and the plug-in's path inside it: the plug-in's folder
// (and the folder of the file a link to it names), read-only, at their real paths; the block
// folder, writable, at the path the block layer opens, where the task may need it; for the
// editor check, what its editor needs of the display.
RootPlan PlanFor(const std::string &path, bool with_blocks, bool editor, std::string &inside) {
    namespace fs = std::filesystem;
    RootPlan plan;
    std::error_code error;
    const fs::path given = fs::absolute(path, error).lexically_normal();
    const fs::path folder = fs::canonical(given.parent_path(), error);
    inside = error ? path : (folder / given.filename()).string();
    if (!error) plan.read_only.push_back(folder.string());
    const fs::path real = fs::canonical(inside, error);
    if (!error && real.parent_path() != folder)
        plan.read_only.push_back(real.parent_path().string());
    // A task that makes blocks has the folder made first by maphost's own copy of the layer;
    // the listing makes no block and is given no folder, so that it makes none either.
    if (with_blocks && dz_block_folder_problem() == nullptr)
        if (const char *blocks = dz_block_folder(); blocks != nullptr)
            plan.writable.push_back(blocks);
    // The editor check's editor draws on the user's display: its child alone is shown the
    // display's sockets, its authority file and the font configuration, read-only.
    if (editor) {
        const DisplayFiles display = DisplayFilesHere();
        plan.read_only.insert(plan.read_only.end(), display.sockets.begin(), display.sockets.end());
        plan.read_only.insert(plan.read_only.end(), display.others.begin(), display.others.end());
    }
    return plan;
}

// What a child needs to run a task.
struct Start {
    std::string task, path;
    int answer_fd = -1;  // where the answer (and the notes before it) go
    pid_t parent = 0;
    std::chrono::seconds deadline{0};
};

// Writes what the task threw in place of an answer, and ends.
[[noreturn]] void Threw(int answer_fd, const char *what) {
    std::string text(1, kThrewMark);
    text.append(what);
    WriteAll(answer_fd, text.data(), text.size());
    _exit(kWorkThrew);
}

// Runs the task and writes its answer (or what it threw), then ends. `parent` is maphost's pid
// where maphost is within the process's reach (no sandbox), 0 in the sandbox, where the
// processes left running are counted for the parent, which cannot see them end.
[[noreturn]] void RunTask(const Start &start, const std::string &path, pid_t parent) {
    SetLimits(start.deadline);
    SetChildDeadline(start.deadline);
    DropCapabilities();
    SetChildFilter(parent, getpgrp());
    std::string answer(1, kAnswerMark);
    try {
        answer += RunChildTask(start.task, path);
    } catch (const std::exception &thrown) {
        Threw(start.answer_fd, thrown.what());
    } catch (...) {
        Threw(start.answer_fd, "something not a std::exception");
    }
    // In the sandbox: the namespace's processes but pid 1 and this one.
    if (parent == 0)
        Note(start.answer_fd, kLeftRunning, std::to_string(DescendantsOf(1).processes - 1));
    WriteAll(start.answer_fd, answer.data(), answer.size());
    _exit(0);
}

// Sends this process `signal_number` with its default action and unblocked: where that action
// ends a process, this one ends by it.
void RaiseWithDefaultAction(int signal_number) {
    std::signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
}

// Ends this process as `status` says a process ended: the same exit code, or the same signal.
[[noreturn]] void EndAs(int status) {
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    const int signal_number = WTERMSIG(status);
    RaiseWithDefaultAction(signal_number);
    _exit(128 + signal_number);
}

// Pid 1 of the new namespaces: leads a session of its own (so that a kill of its group reaches
// only the namespace), dies with the child that started it, makes the private root, and runs
// the task in a process of its own: the kernel spares pid 1 every signal it does not handle,
// also the ones a crash or a limit sends (SIGABRT, SIGXFSZ). It waits for the task, reaping
// whatever else ends meanwhile, and ends with an exit code that says how the task ended: its
// own below 128, 128 + the signal that ended it (pid 1 cannot end by a signal of its own). Its
// end ends every process of the namespace.
[[noreturn]] void RunSandboxed(const Start &start) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setsid();
    std::string inside;
    const RootPlan plan =
        PlanFor(start.path, start.task != kListingTask, start.task == kEditorTask, inside);
    const std::string failed = EnterPrivateRoot(plan);
    if (!failed.empty()) {
        Note(start.answer_fd, kNoSandbox, failed);
        _exit(kNoPrivateRoot);
    }
    Note(start.answer_fd, kSandboxed, "");
    const pid_t task = fork();
    if (task == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        RunTask(start, inside, 0);
    }
    if (task < 0) _exit(kNoPrivateRoot);
    // Out of the task's reach: no capability left to undo the root, and not dumpable, so that
    // the task, a process of the same user, cannot trace it or write its memory.
    DropCapabilities();
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    for (;;) {
        int status = 0;
        const pid_t ended = wait(&status);
        if (ended < 0 && errno != EINTR) _exit(kNoPrivateRoot);
        if (ended != task) continue;
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

// Ends this process as pid 1's exit code says the task ended.
[[noreturn]] void EndAsTask(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) > 128 && WEXITSTATUS(status) < 128 + 65)
        RaiseWithDefaultAction(WEXITSTATUS(status) - 128);
    EndAs(status);
}

[[noreturn]] void RunChild(const Start &start, int output_fd, const CgroupBound &bound) {
    // Its own process group, which the parent kills whole. The parent sets it too, so that it
    // is in place whichever of the two runs first.
    setpgid(0, 0);
    for (const int s : kEndingSignals) std::signal(s, SIG_DFL);
    // The limits' signals end the process they are meant to end, whatever maphost inherited.
    for (const int s : {SIGXFSZ, SIGXCPU, SIGPIPE, SIGSYS}) std::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The child dies with maphost, should maphost be killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != start.parent) _exit(kLostParent);
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    Lower(RLIMIT_CORE, 0, 0);
    // What a plug-in prints goes through a pipe to maphost, which shows its beginning on its
    // standard error; it reads nothing of maphost's input.
    dup2(output_fd, STDOUT_FILENO);
    dup2(output_fd, STDERR_FILENO);
    close(output_fd);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        close(null);
    }
    for (const std::string &file : bound.join_files()) WriteFile(file.c_str(), "0");
    SetTaskLimit();
    std::string why = EnterNamespaces();
    if (why.empty()) {
        const pid_t task = fork();
        if (task == 0) RunSandboxed(start);
        if (task > 0) {
            Note(start.answer_fd, kTaskProcess, std::to_string(task));
            int status = 0;
            while (waitpid(task, &status, 0) < 0 && errno == EINTR) {
            }
            if (!WIFEXITED(status) || WEXITSTATUS(status) != kNoPrivateRoot) EndAsTask(status);
        } else {
            Note(start.answer_fd, kNoSandbox, Why("fork"));
        }
    } else {
        Note(start.answer_fd, kNoSandbox, why);
    }
    // No sandbox: the task runs here, maphost within its reach but for the filter's refusals.
    RunTask(start, start.path, start.parent);
}

// The forked child, watched from here. It is not waited for yet (WNOWAIT): until then its pid,
// and so its process group's id, cannot be taken by another process.
class ForkedChild : public RunningChild {
  public:
    ForkedChild(pid_t pid, int answer_fd, int output_fd, const CgroupBound &bound)
        : pid_(pid), answer_fd_(answer_fd), output_fd_(output_fd), bound_(bound) {
        fcntl(answer_fd_, F_SETFL, O_NONBLOCK);
        fcntl(output_fd_, F_SETFL, O_NONBLOCK);
    }

    bool Drain(std::string &text) override {
        DrainOutput();
        const bool open = ReadAvailable(answer_fd_, text, kAnswerBound);
        ReadNotes(text);
        return open;
    }

    bool HasEnded() override {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    // The cgroup's figures where it bounds them, otherwise the sum over every process below
    // maphost (all of them the run's); both without a sandbox, where a plug-in running as root
    // could move itself out of the cgroup.
    Use InUse() override {
        Use use;
        use.output = output_bytes_;
        const bool watch_all = unsandboxed_ || !bound_.bounds_memory() || !bound_.bounds_tasks();
        const TreeUse tree = watch_all ? DescendantsOf(getpid()) : TreeUse{};
        use.memory = tree.resident;
        use.tasks = tree.tasks;
        if (bound_.bounds_memory()) {
            use.memory = std::max(use.memory, bound_.Memory());
            use.memory_bound_reached = bound_.MemoryBoundReached();
        }
        if (bound_.bounds_tasks()) {
            use.tasks = std::max(use.tasks, bound_.Tasks());
            use.task_bound_reached = bound_.TaskBoundReached();
        }
        return use;
    }

    void Wait(std::chrono::milliseconds most, bool pipe_open) override {
        pollfd readable[2];
        nfds_t count = 0;
        if (output_open_) readable[count++] = {output_fd_, POLLIN, 0};
        if (pipe_open) readable[count++] = {answer_fd_, POLLIN, 0};
        poll(readable, count, static_cast<int>(most.count()));
    }

    std::uint64_t output_bytes() const { return output_bytes_; }
    pid_t task_process() const { return task_process_; }

  private:
    // The notes so far (TakeNotes reads them all at the end): the task's process, and whether
    // the child runs without a sandbox, where the whole tree is watched.
    void ReadNotes(const std::string &text) {
        for (;;) {
            if (notes_end_ >= text.size()) return;
            const char mark = text[notes_end_];
            if (mark != kSandboxed && mark != kNoSandbox && mark != kLeftRunning &&
                mark != kTaskProcess)
                return;
            const std::size_t end = text.find('\n', notes_end_);
            if (end == std::string::npos) return;
            if (mark == kNoSandbox) unsandboxed_ = true;
            if (mark == kTaskProcess)
                task_process_ = static_cast<pid_t>(std::atoi(text.c_str() + notes_end_ + 1));
            notes_end_ = end + 1;
        }
    }

    // The output as it comes: its first kShownOutput bytes to maphost's standard error, the
    // rest counted. At most a little beyond the bound is read per call.
    void DrainOutput() {
        char buffer[65536];
        for (std::uint64_t read_now = 0; output_open_ && read_now <= kChildOutputBound;) {
            const ssize_t n = read(output_fd_, buffer, sizeof buffer);
            if (n > 0) {
                const auto got = static_cast<std::uint64_t>(n);
                if (output_bytes_ < kShownOutput) {
                    const auto shown = std::min<std::uint64_t>(got, kShownOutput - output_bytes_);
                    WriteAll(STDERR_FILENO, buffer, static_cast<std::size_t>(shown));
                }
                output_bytes_ += got;
                read_now += got;
            } else if (n == 0) {
                output_open_ = false;
            } else if (errno != EINTR) {
                return;
            }
        }
    }

    pid_t pid_;
    int answer_fd_, output_fd_;
    const CgroupBound &bound_;
    bool output_open_ = true;
    bool unsandboxed_ = false;
    std::uint64_t output_bytes_ = 0;
    std::size_t notes_end_ = 0;
    pid_t task_process_ = 0;
};

// SIGKILL to every child maphost has now. As the subreaper, maphost inherits each process of
// the run whose parent has ended, also one that left the child's process group (where the
// seccomp filter could not be set); as it has no children of its own meanwhile, each is one of
// the run's. Without /proc only the group kill applies.
void KillChildren() {
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return;
    while (const dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/children";
        std::FILE *children = std::fopen(path.c_str(), "re");
        if (children == nullptr) continue;
        for (int pid = 0; std::fscanf(children, "%d", &pid) == 1;)
            if (pid > 0) kill(pid, SIGKILL);
        std::fclose(children);
    }
    closedir(tasks);
}

// Kills and waits for every process of the run still there after its child was waited for,
// counting those that were still running (ended by SIGKILL) rather than finished, but for the
// process that ran the task (`task`, 0 for none besides the child), and noting one that the
// filter ended for reaching out (SIGSYS).
void ReapTheRest(pid_t task, ChildRun &run) {
    const auto give_up = Clock::now() + kReapBound;
    for (;;) {
        KillChildren();
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && pid != task)
                ++run.left_running;
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) run.reached_out = true;
            continue;
        }
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) return;  // ECHILD: nothing of the run is left
        if (Clock::now() >= give_up) {
            run.not_stopped = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A pipe whose ends are closed with it.
struct Pipe {
    int read_end = -1, write_end = -1;
    bool Open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
    void CloseRead() {
        if (read_end >= 0) close(read_end);
        read_end = -1;
    }
    void CloseWrite() {
        if (write_end >= 0) close(write_end);
        write_end = -1;
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
};

// Forks the child that runs the task, writing its answer into `answer` and its output into
// `output`, and puts it in a process group of its own; its pid, or -1 when it cannot be. The
// parent keeps only the pipes' read ends.
pid_t StartChild(Start start, Pipe &answer, Pipe &output, const CgroupBound &bound) {
    std::fflush(nullptr);
    start.parent = getpid();
    start.answer_fd = answer.write_end;
    const pid_t child = fork();
    if (child == 0) {
        close(answer.read_end);
        close(output.read_end);
        RunChild(start, output.write_end, bound);
    }
    answer.CloseWrite();
    output.CloseWrite();
    if (child < 0) return -1;
    setpgid(child, child);
    g_group.store(child);
    return child;
}

// Kills the child's group, waits for the child and then for the rest of the run; the child's
// wait status.
int EndGroup(pid_t child, pid_t task, ChildRun &run) {
    kill(-child, SIGKILL);
    kill(child, SIGKILL);  // should neither setpgid have taken
    // Once the child is waited for, its group's id may be another's.
    g_group.store(0);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ReapTheRest(task, run);
    return status;
}

// What the wait status says of the child's end.
ChildEnd EndOf(int status) {
    if (WIFSIGNALED(status)) return {true, WTERMSIG(status), 0};
    return {false, 0, WEXITSTATUS(status)};
}

// Says once per maphost, on standard error, that plug-ins run without a sandbox here.
void SayNoSandbox(const std::string &why) {
    static bool said = false;
    if (said) return;
    said = true;
    WriteToStandardError("maphost: no sandbox for plug-ins here (" + why +
                         "): a hostile plug-in may reach maphost and the user's files\n");
}

}  // namespace

bool UsedUpProcessorTime(std::int64_t crash_code) {
    return crash_code == SIGXCPU;
}

std::string CrashPhrase(std::int64_t crash_code) {
    const int signal_number = static_cast<int>(crash_code);
    // The filter's end for a call that would reach maphost, and RLIMIT_FSIZE's.
    if (signal_number == SIGSYS) return "tried to trace a process or to reach maphost, killed";
    if (signal_number == SIGXFSZ)
        return "wrote a file larger than " + std::to_string(kChildFileBound >> 20) + " MiB, killed";
    return "crashed with signal " + std::to_string(signal_number) + " (" +
           strsignal(signal_number) + ")";
}

ChildRun RunInChild(const std::string &task, const std::string &path,
                    std::chrono::seconds deadline) {
    ChildRun run;
    run.deadline = deadline;
    // Orphans of the run come to maphost, not to init: maphost can then wait for each, and
    // kill one that escaped the process group.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    Pipe answer, output;
    if (!answer.Open() || !output.Open()) return run;
    // The group's bound on memory and tasks, the child's relay among them; removed last.
    const CgroupBound bound(kChildMemoryBound, kChildTaskBound + 1);
    const NotDumpable hidden;
    const GroupEndsWithMaphost guard;
    const pid_t child = StartChild({task, path, -1, 0, deadline}, answer, output, bound);
    if (child < 0) return run;

    std::string received;
    ForkedChild watched(child, answer.read_end, output.read_end, bound);
    const bool exited = WatchChild(watched, deadline, run, received);
    answer.CloseRead();
    output.CloseRead();
    const int status = EndGroup(child, watched.task_process(), run);
    const std::string rest = TakeNotes(received, run);
    if (exited) {
        SortEnded(EndOf(status), rest, run);
        SortBoundsReached(watched.InUse(), run);
    }
    if (!run.no_sandbox.empty()) SayNoSandbox(run.no_sandbox);
    if (run.output > kShownOutput && run.end != ChildRun::End::kTooLoud)
        WriteToStandardError("maphost: the plug-in wrote " +
                             std::to_string(run.output - kShownOutput) +
                             " bytes more to standard output and error, not shown\n");
    return run;
}

}  // namespace maphost
