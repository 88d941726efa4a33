#include "seccomp_filter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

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

#ifdef DZ_SECCOMP_ARCH
constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
constexpr std::uint32_t kEnd = SECCOMP_RET_KILL_PROCESS;

// How a call's argument is judged.
enum class Aim {
    kAny,        // the call ends the process whatever its arguments
    kProcess,    // argument: a process id; ends it when that is the parent
    kSignalled,  // argument: kill's pid; ends it at the parent, -1 and other groups
};

struct Rule {
    long number;
    Aim aim;
    unsigned argument;
};

// The calls that reach another process, with the argument that names it.
const Rule kReaching[] = {
    {__NR_process_vm_readv, Aim::kAny, 0},
    {__NR_process_vm_writev, Aim::kAny, 0},
#ifdef __NR_pidfd_open
    {__NR_pidfd_open, Aim::kAny, 0},
#endif
#ifdef __NR_pidfd_send_signal
    {__NR_pidfd_send_signal, Aim::kAny, 0},
#endif
#ifdef __NR_pidfd_getfd
    {__NR_pidfd_getfd, Aim::kAny, 0},
#endif
    {__NR_kill, Aim::kSignalled, 0},
    {__NR_tkill, Aim::kSignalled, 0},
    {__NR_rt_sigqueueinfo, Aim::kSignalled, 0},
    {__NR_tgkill, Aim::kSignalled, 0},
    {__NR_rt_tgsigqueueinfo, Aim::kSignalled, 0},
    {__NR_prlimit64, Aim::kProcess, 0},
    {__NR_sched_setaffinity, Aim::kProcess, 0},
    {__NR_sched_setscheduler, Aim::kProcess, 0},
    {__NR_sched_setparam, Aim::kProcess, 0},
#ifdef __NR_sched_setattr
    {__NR_sched_setattr, Aim::kProcess, 0},
#endif
    {__NR_setpriority, Aim::kProcess, 1},
    {__NR_ioprio_set, Aim::kProcess, 1},
};

using Program = std::vector<sock_filter>;

void Statement(Program &p, std::uint16_t code, std::uint32_t k) {
    p.push_back(BPF_STMT(code, k));
}
void Jump(Program &p, std::uint16_t code, std::uint32_t k, std::uint8_t yes, std::uint8_t no) {
    p.push_back(BPF_JUMP(code, k, yes, no));
}
// Loads the low 32 bits of an argument: a pid_t, as the kernel reads it.
void LoadArgument(Program &p, unsigned argument) {
    Statement(p, BPF_LD | BPF_W | BPF_ABS,
              static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * argument
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                                         + 4
#endif
                                         ));
}

// The test of one rule, entered with the call's number loaded: a call of the rule's number
// returns inside it, any other jumps past it with the number still loaded.
void AddRule(Program &p, const Rule &rule, pid_t parent, pid_t group) {
    const auto nr = static_cast<std::uint32_t>(rule.number);
    if (rule.aim == Aim::kAny) {
        Jump(p, BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1);
        Statement(p, BPF_RET | BPF_K, kEnd);
        return;
    }
    const auto target = static_cast<std::uint32_t>(parent);
    const auto own = static_cast<std::uint32_t>(-group);
    if (rule.aim == Aim::kProcess) {
        Jump(p, BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 4);
        LoadArgument(p, rule.argument);
        Jump(p, BPF_JMP | BPF_JEQ | BPF_K, target, 0, 1);
        Statement(p, BPF_RET | BPF_K, kEnd);
        Statement(p, BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        return;
    }
    // kSignalled: the parent and any negative id but the child's own group end it.
    Jump(p, BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 7);
    LoadArgument(p, rule.argument);
    Jump(p, BPF_JMP | BPF_JEQ | BPF_K, target, 3, 0);
    Jump(p, BPF_JMP | BPF_JEQ | BPF_K, own, 3, 0);
    Jump(p, BPF_JMP | BPF_JSET | BPF_K, 0x80000000u, 1, 0);
    Statement(p, BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    Statement(p, BPF_RET | BPF_K, kEnd);
    Statement(p, BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
}
#endif

}  // namespace

bool SetChildFilter(pid_t parent, pid_t group) {
#ifdef DZ_SECCOMP_ARCH
    Program p;
    Statement(p, BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    Jump(p, BPF_JMP | BPF_JEQ | BPF_K, DZ_SECCOMP_ARCH, 1, 0);
    Statement(p, BPF_RET | BPF_K, kRefuse);
    Statement(p, BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
#ifdef __x86_64__
    // x32 calls carry the same architecture tag and a flag bit in the number.
    Jump(p, BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 2, 0);
#endif
    Jump(p, BPF_JMP | BPF_JEQ | BPF_K, __NR_setsid, 1, 0);
    Jump(p, BPF_JMP | BPF_JEQ | BPF_K, __NR_setpgid, 0, 1);
    Statement(p, BPF_RET | BPF_K, kRefuse);
    Jump(p, BPF_JMP | BPF_JEQ | BPF_K, __NR_ptrace, 0, 1);
    Statement(p, BPF_RET | BPF_K, kEnd);
    if (parent > 0)
        for (const Rule &rule : kReaching) AddRule(p, rule, parent, group);
    Statement(p, BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    const sock_fprog filter{static_cast<unsigned short>(p.size()), p.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
    (void)parent;
    (void)group;
    return false;
#endif
}

}  // namespace maphost
