// Each thread's hazard slot in a Windows TLS index. A thread_local destructor at thread exit is
// not dependable in a DLL under every Windows (it crashed threads that ended under Wine): a
// thread's slot is instead taken over by the next thread that claims one once its owner has
// ended, told by a handle of the owning thread.
#define DZ_GLOBALMEM_QUALIFIED_NAMES
// clang-format off
#include "globalmem_thread_slot.h"

#include "globalmem_system.h"
#include "globalmem_table.h"

#include <windows.h>
// clang-format on

namespace dz::globalmem::detail {

namespace {
constexpr unsigned long kNoIndex = ~0ul;
// Where no TLS index can be had, the emulated thread_local does the job, slower.
thread_local HazardSlot *t_without_index = nullptr;

bool ThreadHasEnded(void *thread) {
    return WaitForSingleObject(static_cast<HANDLE>(thread), 0) == WAIT_OBJECT_0;
}

void CloseThreadHandle(void *thread) {
    CloseHandle(static_cast<HANDLE>(thread));
}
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

// A handle of the calling thread that tells when it has ended.
void *MarkOfThisThread() {
    return OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
}

HazardSlot *TakeOverSlotOfEndedThread(HazardSlot *slots, void *self) {
    for (HazardSlot *slot = slots; slot != nullptr; slot = slot->next) {
        void *owner = slot->owner.load(std::memory_order_acquire);
        if (owner == nullptr || !ThreadHasEnded(owner)) continue;
        if (!slot->owner.compare_exchange_strong(owner, self, std::memory_order_acq_rel)) continue;
        CloseThreadHandle(owner);
        slot->ForgetAll();
        return slot;
    }
    return nullptr;
}

void HoldSlotForThread(HazardSlot &slot, void *self) {
    if (void *earlier = slot.owner.exchange(self, std::memory_order_acq_rel))
        CloseThreadHandle(earlier);
}

}  // namespace dz::globalmem::detail
