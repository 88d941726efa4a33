// Each thread's hazard slot on POSIX: a thread_local pointer. Internal to the global memory
// layer; the interface is described in globalmem_system.h.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_THREAD_SLOT_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_THREAD_SLOT_H

namespace dz::globalmem {

struct HazardSlot;

namespace detail {

// Initial-exec (on ELF systems): one instruction on every read, where a plug-in's default model
// would call __tls_get_addr. It takes 8 bytes of the static TLS that glibc keeps spare for
// libraries loaded later. constinit: no dynamic initialisation to check for first.
extern constinit thread_local HazardSlot *t_slot __attribute__((tls_model("initial-exec")));

inline HazardSlot *ThisThreadSlot() {
    return t_slot;
}

inline void SetThisThreadSlot(HazardSlot *slot) {
    t_slot = slot;
}

}  // namespace detail
}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_THREAD_SLOT_H
