// Plug-in code in a forked child on Linux (sandbox.h): a process group of its own, rlimits, a
// seccomp filter that keeps it and all it starts in that group, and maphost as the subreaper.
#include "sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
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
#include <cstring>
#include <thread>

#include "child_watch.h"
#include "commands.h"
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

// The architecture tag a seccomp filter compares, for the system calls of this build's ABI.
#if defined(__x86_64__)
#define DZ_SECCOMP_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define DZ_SECCOMP_ARCH AUDIT_ARCH_AARCH64
#elif defined(__i386__)
#define DZ_SECCOMP_ARCH AUDIT_ARCH_I386
#elif defined(__arm__) && defined(__ARMEL__)
#define DZ_SECCOMP_ARCH AUDIT_ARCH_ARM
#elif defined(__riscv) && __riscv_xlen == 64
#define DZ_SECCOMP_ARCH AUDIT_ARCH_RISCV64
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
// child is in a group of its own, so a terminal's ^C does not reach it.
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

void SetLimits(std::chrono::seconds deadline) {
    // Processor time a little beyond the deadline: SIGXCPU, then SIGKILL a second later. The
    // deadline itself is kept by the parent; this holds should the parent be stopped.
    const auto seconds = static_cast<rlim_t>(deadline.count());
    Lower(RLIMIT_CPU, seconds + 1, seconds + 2);
    // The most memory a child may use (kChildMemoryBound) is its address space and, watched
    // by the parent, its resident memory. A check's own needs are far below: eight threads'
    // stacks and malloc arenas reserve about 600 MiB of address space.
#ifndef DZ_SHADOW_MEMORY
    Lower(RLIMIT_AS, kChildMemoryBound, kChildMemoryBound);
#endif
    // A crash is a failed check, not a core file.
    Lower(RLIMIT_CORE, 0, 0);
    // Root is not held to RLIMIT_NPROC; that and the count per user are why the parent kills
    // the whole process group rather than count on this.
    if (getuid() != 0) {
        const rlim_t tasks = TasksOfThisUser();
        if (tasks > 0) Lower(RLIMIT_NPROC, tasks + kTaskHeadroom, tasks + kTaskHeadroom);
    }
}

// A seccomp filter that makes setsid() and setpgid() fail with EPERM in this process and in
// every process it starts (a filter is inherited and cannot be removed), so that nothing the
// plug-in starts can leave the child's process group, and killing the group kills it all.
// System calls of another ABI (32-bit calls from a 64-bit process) are refused the same way,
// as their numbers differ. Returns false when the kernel takes no filter; the parent then
// still finds escaped processes as their subreaper.
bool StayInProcessGroup() {
#ifdef DZ_SECCOMP_ARCH
    constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, DZ_SECCOMP_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __x86_64__
        // x32 calls carry the same architecture tag and a flag bit in the number.
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 2, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setsid, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_setpgid, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
    return false;
#endif
}

[[noreturn]] void RunChild(const std::string &task, const std::string &path, int answer_fd,
                           pid_t parent, std::chrono::seconds deadline) {
    // Its own process group, which the parent kills whole. The parent sets it too, so that it
    // is in place whichever of the two runs first.
    setpgid(0, 0);
    for (const int s : kEndingSignals) std::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The child dies with maphost, should maphost be killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(kLostParent);
    // What a plug-in prints goes to maphost's standard error, never among maphost's own lines,
    // and it reads nothing of maphost's input.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        close(null);
    }
    SetLimits(deadline);
    StayInProcessGroup();
    std::string answer(1, kAnswerMark);
    try {
        answer += RunChildTask(task, path);
    } catch (...) {
        _exit(kWorkThrew);
    }
    WriteAll(answer_fd, answer.data(), answer.size());
    _exit(0);
}

// The forked child, watched from here. It is not waited for yet (WNOWAIT): until then its pid,
// and so its process group's id, cannot be taken by another process.
class ForkedChild : public RunningChild {
  public:
    ForkedChild(pid_t pid, int answer_fd) : pid_(pid), answer_fd_(answer_fd) {
        fcntl(answer_fd_, F_SETFL, O_NONBLOCK);
    }

    bool Drain(std::string &text) override {
        char buffer[4096];
        for (std::size_t read_now = 0; read_now < kAnswerBound;) {
            const ssize_t n = read(answer_fd_, buffer, sizeof buffer);
            if (n > 0) {
                read_now += static_cast<std::size_t>(n);
                if (text.size() < kAnswerBound) text.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0) {
                return false;
            } else if (errno != EINTR) {
                return true;  // EAGAIN: nothing more for now
            }
        }
        return true;
    }

    bool HasEnded() override {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    // The resident memory, from /proc. The address space is bounded by RLIMIT_AS as well.
    std::uint64_t MemoryBytes() override {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid_));
        std::FILE *statm = std::fopen(path, "re");
        if (statm == nullptr) return 0;
        unsigned long long size = 0, resident = 0;
        const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
        std::fclose(statm);
        return read ? resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
    }

    void Wait(std::chrono::milliseconds most, bool pipe_open) override {
        pollfd readable{answer_fd_, POLLIN, 0};
        poll(&readable, pipe_open ? 1 : 0, static_cast<int>(most.count()));
    }

  private:
    pid_t pid_;
    int answer_fd_;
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
// counting those that were still running (ended by SIGKILL) rather than finished.
void ReapTheRest(ChildRun &run) {
    const auto give_up = Clock::now() + kReapBound;
    for (;;) {
        KillChildren();
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++run.left_running;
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

// Forks the child that runs the task, writing its answer into `fds[1]`, and puts it in a
// process group of its own; its pid, or -1 (both ends of the pipe closed) when it cannot be.
pid_t StartChild(const std::string &task, const std::string &path, const int (&fds)[2],
                 std::chrono::seconds deadline) {
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (child == 0) {
        close(fds[0]);
        RunChild(task, path, fds[1], parent, deadline);
    }
    close(fds[1]);
    setpgid(child, child);
    g_group.store(child);
    return child;
}

// Kills the child's group, waits for the child and then for the rest of the run; the child's
// wait status.
int EndGroup(pid_t child, ChildRun &run) {
    kill(-child, SIGKILL);
    kill(child, SIGKILL);  // should neither setpgid have taken
    // Once the child is waited for, its group's id may be another's.
    g_group.store(0);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ReapTheRest(run);
    return status;
}

// What the wait status says of the child's end.
ChildEnd EndOf(int status) {
    if (WIFSIGNALED(status)) return {true, WTERMSIG(status), 0};
    return {false, 0, WEXITSTATUS(status)};
}

}  // namespace

bool UsedUpProcessorTime(std::int64_t crash_code) {
    return crash_code == SIGXCPU;
}

std::string CrashPhrase(std::int64_t crash_code) {
    const int signal_number = static_cast<int>(crash_code);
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
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    const GroupEndsWithMaphost guard;
    const pid_t child = StartChild(task, path, fds, deadline);
    if (child < 0) return run;

    std::string received;
    ForkedChild watched(child, fds[0]);
    const bool exited = WatchChild(watched, deadline, run, received);
    close(fds[0]);
    const int status = EndGroup(child, run);

    if (exited) SortEnded(EndOf(status), received, run);
    return run;
}

}  // namespace maphost
