// Plug-in code in a child maphost.exe inside a job object (sandbox.h). The job limits the
// child's memory, its processes and its processor time, and kills everything in it when it is
// closed: at the deadline, at the end of every run, and when maphost itself ends, however.
// Where the system does not hold a job to its limits (Wine), maphost's own watch of the
// child's memory and the deadline still apply.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <psapi.h>
// clang-format on

#include "sandbox.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "child_watch.h"
#include "commands.h"
#include "exception_code.h"
#include "module_file.h"
#include "read_available.h"
#include "system.h"
#include "text.h"
#include "write_all.h"

namespace maphost {
namespace {

using Clock = std::chrono::steady_clock;

using namespace child_protocol;
// The exit code of the processes the job kills.
constexpr UINT kKilled = 137;
// Processes the job may hold at once, the child included: room for a plug-in that starts a
// helper or two, none for one that starts processes without end.
constexpr DWORD kProcessBound = 16;

class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~OwnedHandle() { Close(); }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;
    OwnedHandle &operator=(OwnedHandle &&other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }
    HANDLE get() const { return handle_; }
    // The handle, no longer owned here.
    HANDLE Release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (valid()) CloseHandle(handle_);
        handle_ = nullptr;
    }

  private:
    HANDLE handle_;
};

// A crash ends the child at once with the exception's code, for the parent to read, instead
// of a crash dialog or (under Wine) a debugger that writes a dump to standard error.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS *exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD ActiveProcesses(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr))
        return 0;
    return accounting.ActiveProcesses;
}

// A handle the child inherits for its standard output and error: maphost's standard error, or
// the null device when that is closed.
HANDLE InheritableCopy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS))
        return copy;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
}

bool IsException(DWORD code) {
    // NTSTATUS values of severity "error", and breakpoints.
    return IsErrorStatus(code) || code == 0x80000003u;
}

const char *ExceptionName(DWORD code) {
    switch (code) {
        case 0xC0000005u:
            return "access violation";
        case 0xC000001Du:
            return "illegal instruction";
        case 0xC0000094u:
            return "integer division by zero";
        case 0xC0000095u:
            return "integer overflow";
        case 0xC00000FDu:
            return "stack overflow";
        case 0xC0000409u:
            return "stack buffer overrun";
        case 0xC0000017u:
            return "no memory";
        case 0x80000003u:
            return "breakpoint";
        default:
            return nullptr;
    }
}

// The child in its job, watched from here.
class JobChild : public RunningChild {
  public:
    JobChild(HANDLE process, HANDLE answer) : process_(process), answer_(answer) {}

    bool Drain(std::string &text) override { return ReadAvailable(answer_, text, kAnswerBound); }

    bool HasEnded() override { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

    // The child's working set, for systems that do not hold a job to its memory limit
    // (Wine); the job bounds its processes (kProcessBound). What it prints goes to maphost's
    // standard error as it is, uncounted.
    Use InUse() override {
        Use use;
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        if (K32GetProcessMemoryInfo(process_, &memory, sizeof memory))
            use.memory = memory.WorkingSetSize;
        return use;
    }

    void Wait(std::chrono::milliseconds most, bool) override {
        WaitForSingleObject(process_, static_cast<DWORD>(most.count()));
    }

  private:
    HANDLE process_;
    HANDLE answer_;
};

// The pipe the child answers through, and the null device and maphost's standard error that it
// gets for its standard handles; all but the pipe's read end inherited.
struct ChildPipes {
    OwnedHandle reader, writer, input, output;

    bool Open() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
        reader = OwnedHandle(read_end);
        writer = OwnedHandle(write_end);
        SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        input = OwnedHandle(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, OPEN_EXISTING, 0, nullptr));
        output = OwnedHandle(InheritableCopy(GetStdHandle(STD_ERROR_HANDLE)));
        return true;
    }
};

// A job that limits its processes' memory, number and processor time, and kills them all when
// it is closed; null when there can be none.
HANDLE MakeJob(std::chrono::seconds deadline) {
    OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid()) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
        JOB_OBJECT_LIMIT_PROCESS_TIME | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
        JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.BasicLimitInformation.ActiveProcessLimit = kProcessBound;
    // Processor time a little beyond the deadline, in units of 100 ns; the deadline itself is
    // kept here.
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
        (deadline.count() + 1) * 10'000'000LL;
    limits.ProcessMemoryLimit =
        static_cast<SIZE_T>(std::min<std::uint64_t>(kChildMemoryBound, static_cast<SIZE_T>(-1)));
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
        return nullptr;
    return job.Release();
}

// maphost.exe started again as the child that runs the task, inside the job and running; its
// process handle, or null when it cannot be.
HANDLE StartInJob(HANDLE job, const std::string &task, const std::string &path,
                  std::chrono::seconds deadline, const ChildPipes &pipes) {
    const std::filesystem::path self = ModuleFile(nullptr);
    std::wstring command_line =
        QuotedArgument(self.wstring()) + L" " + Wide(kChildWord) + L" " + Wide(task) + L" " +
        std::to_wstring(reinterpret_cast<std::uintptr_t>(pipes.writer.get())) + L" " +
        std::to_wstring(deadline.count()) + L" " + QuotedArgument(Wide(path));
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = pipes.input.get();
    start.hStdOutput = pipes.output.get();
    start.hStdError = pipes.output.get();
    PROCESS_INFORMATION process{};
    // Suspended until it is in the job, so that nothing it starts is outside; without a console
    // (none of its own either, whose host process would be one more in the job): what a
    // plug-in prints goes to maphost's standard error.
    if (!CreateProcessW(self.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, nullptr, &start, &process))
        return nullptr;
    OwnedHandle child(process.hProcess), thread(process.hThread);
    if (!AssignProcessToJobObject(job, child.get())) {
        TerminateProcess(child.get(), kKilled);
        return nullptr;
    }
    ResumeThread(thread.get());
    return child.Release();
}

// Everything still in the job is one of the child's processes: counted, then killed, and
// waited for a while.
void EndJob(OwnedHandle &job, HANDLE child, bool exited, ChildRun &run) {
    const DWORD active = ActiveProcesses(job.get());
    run.left_running = static_cast<int>(active) - (exited ? 0 : 1);
    if (run.left_running < 0) run.left_running = 0;
    TerminateJobObject(job.get(), kKilled);
    for (const auto give_up = Clock::now() + kReapBound; ActiveProcesses(job.get()) > 0;) {
        if (Clock::now() >= give_up) {
            run.not_stopped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    WaitForSingleObject(child, static_cast<DWORD>(std::chrono::milliseconds(kReapBound).count()));
    job.Close();
}

// Keeps maphost.exe out of its children's reach: its process DACL lets the user's other
// processes (the child among them) only wait for it and ask its name and exit code, and an
// OWNER RIGHTS entry takes from the owner the implicit right to rewrite that DACL, so that a
// plug-in cannot OpenProcess it to terminate, suspend, write its memory or start a thread in it.
// Once per maphost.exe; false where the system refuses it.
bool ShutOutOtherProcesses() {
    static const bool done = [] {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
        alignas(TOKEN_USER) unsigned char buffer[256];
        DWORD size = 0;
        const bool have_user =
            GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) != 0;
        CloseHandle(token);
        if (!have_user) return false;
        PSID user = reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid;
        SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID owner_rights = nullptr, system = nullptr;
        if (!AllocateAndInitializeSid(&creator, 1, SECURITY_CREATOR_OWNER_RIGHTS_RID, 0, 0, 0, 0, 0,
                                      0, 0, &owner_rights))
            return false;
        if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0,
                                      &system)) {
            FreeSid(owner_rights);
            return false;
        }
        constexpr DWORD kLooking = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | READ_CONTROL;
        unsigned char acl_buffer[512];
        auto *acl = reinterpret_cast<PACL>(acl_buffer);
        const bool built = InitializeAcl(acl, sizeof acl_buffer, ACL_REVISION) &&
                           AddAccessAllowedAce(acl, ACL_REVISION, READ_CONTROL, owner_rights) &&
                           AddAccessAllowedAce(acl, ACL_REVISION, kLooking, user) &&
                           AddAccessAllowedAce(acl, ACL_REVISION, PROCESS_ALL_ACCESS, system);
        const bool set = built && SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                                                  DACL_SECURITY_INFORMATION |
                                                      PROTECTED_DACL_SECURITY_INFORMATION,
                                                  nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
        FreeSid(owner_rights);
        FreeSid(system);
        return set;
    }();
    return done;
}

// What the exit code says of the child's end.
ChildEnd EndOf(DWORD code) {
    if (IsException(code) || code == ERROR_NOT_ENOUGH_QUOTA) return {true, code, 0};
    return {false, 0, static_cast<int>(code)};
}

}  // namespace

bool UsedUpProcessorTime(std::int64_t crash_code) {
    // The job ends a process whose processor time runs out with this code.
    return static_cast<DWORD>(crash_code) == ERROR_NOT_ENOUGH_QUOTA;
}

std::string CrashPhrase(std::int64_t crash_code) {
    const auto code = static_cast<DWORD>(crash_code);
    const std::string text = CrashedWithException(code);
    const char *name = ExceptionName(code);
    return name ? text + " (" + name + ")" : text;
}

int ChildMain(const std::vector<std::string> &words) {
    if (words.size() != 5) return 2;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
    const auto answer = reinterpret_cast<HANDLE>(
        static_cast<std::uintptr_t>(std::strtoull(words[2].c_str(), nullptr, 10)));
    // The answer is this process's alone: nothing it starts (an editor) holds the pipe open.
    SetHandleInformation(answer, HANDLE_FLAG_INHERIT, 0);
    SetChildDeadline(std::chrono::seconds(std::strtoll(words[3].c_str(), nullptr, 10)));
    std::string reply(1, kAnswerMark);
    try {
        reply += RunChildTask(words[1], words[4]);
    } catch (const std::exception &thrown) {
        const std::string what = std::string(1, kThrewMark) + thrown.what();
        WriteAll(answer, what.data(), what.size());
        TerminateProcess(GetCurrentProcess(), kWorkThrew);
    } catch (...) {
        const std::string what = std::string(1, kThrewMark) + "something not a std::exception";
        WriteAll(answer, what.data(), what.size());
        TerminateProcess(GetCurrentProcess(), kWorkThrew);
    }
    WriteAll(answer, reply.data(), reply.size());
    // Ends at once, as a forked child ends with _exit: no DLL's detach code runs, nor anything
    // the plug-in left behind in the process. What was written is in the pipe.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

ChildRun RunInChild(const std::string &task, const std::string &path,
                    std::chrono::seconds deadline) {
    ChildRun run;
    run.deadline = deadline;
    ShutOutOtherProcesses();
    ChildPipes pipes;
    if (!pipes.Open()) return run;
    OwnedHandle job(MakeJob(deadline));
    if (!job.valid()) return run;
    const OwnedHandle child(StartInJob(job.get(), task, path, deadline, pipes));
    if (!child.valid()) return run;
    pipes.writer.Close();  // the child's copy is the only writer now

    std::string received;
    JobChild watched(child.get(), pipes.reader.get());
    const bool exited = WatchChild(watched, deadline, run, received);
    EndJob(job, child.get(), exited, run);

    if (!exited) return run;
    DWORD code = 0;
    GetExitCodeProcess(child.get(), &code);
    SortEnded(EndOf(code), TakeNotes(received, run), run);
    return run;
}

}  // namespace maphost
