// Each thread's hazard slot on Windows: a TLS index, read straight from the thread's
// environment block. Internal to the global memory layer; the interface is described in
// globalmem_system.h.
#ifndef DOZIDADAD_PLATFORM_GLOBALMEM_THREAD_SLOT_H
#define DOZIDADAD_PLATFORM_GLOBALMEM_THREAD_SLOT_H

#include <intrin.h>

namespace dz::globalmem {

struct HazardSlot;

namespace detail {

// mingw-w64's thread_local is emulated, a call on every access; the slot lives in a Windows TLS
// index instead, read straight from the thread's TEB as TlsGetValue reads it (TlsSlots, at
// 0x1480 on x86-64 and 0xE10 on x86) while the index is one of the 64 slots there.
extern unsigned long g_slot_index;  // TlsAlloc'ed at load
HazardSlot *ThisThreadSlotByCall();
void SetThisThreadSlot(HazardSlot *slot);

inline HazardSlot *ThisThreadSlot() {
    if (g_slot_index >= 64) [[unlikely]]
        return ThisThreadSlotByCall();
#if defined(__x86_64__)
    return reinterpret_cast<HazardSlot *>(__readgsqword(0x1480 + 8 * g_slot_index));
#else
    return reinterpret_cast<HazardSlot *>(__readfsdword(0xE10 + 4 * g_slot_index));
#endif
}

}  // namespace detail
}  // namespace dz::globalmem

#endif  // DOZIDADAD_PLATFORM_GLOBALMEM_THREAD_SLOT_H
