// Each thread's hazard slot in a Windows TLS index.
#define DZ_GLOBALMEM_QUALIFIED_NAMES
// clang-format off
#include "globalmem_table.h"

#include <windows.h>
// clang-format on

namespace dz::globalmem::detail {

namespace {
constexpr unsigned long kNoIndex = ~0ul;
// Where no TLS index can be had, the emulated thread_local does the job, slower.
thread_local HazardSlot *t_without_index = nullptr;
}  // namespace

unsigned long g_slot_index = [] {
    const DWORD index = TlsAlloc();
    return index == TLS_OUT_OF_INDEXES ? kNoIndex : index;
}();

HazardSlot *ThisThreadSlotByCall() {
    if (g_slot_index == kNoIndex) return t_without_index;
    return static_cast<HazardSlot *>(TlsGetValue(g_slot_index));
}

void SetThisThreadSlot(HazardSlot *slot) {
    if (g_slot_index == kNoIndex)
        t_without_index = slot;
    else
        TlsSetValue(g_slot_index, slot);
}

void *HandleOfThisThread() {
    return OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
}

bool ThreadHasEnded(void *thread) {
    return WaitForSingleObject(static_cast<HANDLE>(thread), 0) == WAIT_OBJECT_0;
}

void CloseThreadHandle(void *thread) {
    CloseHandle(static_cast<HANDLE>(thread));
}

}  // namespace dz::globalmem::detail
