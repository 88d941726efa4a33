// The file system a sandboxed checking child sees (posix/sandbox.cpp): a fresh tmpfs, read-only
// after it is made, holding the system's library folders and /etc/ld.so.cache read-only (what
// the dynamic loader needs to load the plug-in and what it links), /dev/null, /dev/zero and
// /dev/urandom, a /proc of the child's own PID namespace, a private, size-limited /tmp, the
// folders of the plug-in read-only and the block folder writable, each at its own path. The
// machine's root is gone from the child's mount namespace; nothing made here is seen outside
// it, and it all ends with the namespace.
#ifndef DOZIDADAD_HOST_POSIX_PRIVATE_ROOT_H
#define DOZIDADAD_HOST_POSIX_PRIVATE_ROOT_H

#include <cstdint>
#include <string>
#include <vector>

namespace maphost {

// The most the private /tmp holds.
inline constexpr std::uint64_t kPrivateTmpBytes = std::uint64_t{128} << 20;

struct RootPlan {
    std::vector<std::string> read_only;  // absolute folders or files without links in their path
    std::vector<std::string> writable;
};

// In pid 1 of a new PID namespace, in a new mount namespace its user namespace owns (or as
// root): makes the private root and enters it. "" when done, otherwise the step that failed
// and why ("mount /proc: Operation not permitted"); the process is then left in some state
// between the two roots and must not load the plug-in.
std::string EnterPrivateRoot(const RootPlan &plan);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_POSIX_PRIVATE_ROOT_H
