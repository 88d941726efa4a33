// The seccomp filter a checking child sets on itself before it loads the plug-in, inherited by
// everything it starts and never removed (posix/sandbox.cpp).
#ifndef DOZIDADAD_HOST_POSIX_SECCOMP_FILTER_H
#define DOZIDADAD_HOST_POSIX_SECCOMP_FILTER_H

#include <sys/types.h>

namespace maphost {

// setsid() and setpgid() fail with EPERM, so nothing leaves the child's process group, and
// ptrace() ends the process with SIGSYS. With `parent` (the child runs without namespaces, where
// maphost is within its reach) the calls that would signal, trace, read or write maphost end
// the process with SIGSYS too: kill, tkill, rt_sigqueueinfo aimed at `parent`, at -1 or at any
// process group but the child's own (`group`); tgkill and rt_tgsigqueueinfo at `parent`;
// prlimit64 and the scheduler calls on `parent`; process_vm_readv/writev and the pidfd calls
// (a pidfd may be had from /proc/<pid>, out of a filter's sight) whatever their target.
// System calls of another ABI are refused. False when the kernel takes no filter.
bool SetChildFilter(pid_t parent, pid_t group);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_POSIX_SECCOMP_FILTER_H
