// Each thread's hazard slot on POSIX: a thread that ends gives its slot back itself, through a
// thread_local destructor.
#include "globalmem_thread_slot.h"

#include "globalmem_system.h"
#include "globalmem_table.h"

namespace dz::globalmem::detail {

constinit thread_local HazardSlot *t_slot __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// Gives the thread's slot back when the thread ends.
struct SlotRelease {
    HazardSlot *slot = nullptr;
    ~SlotRelease() {
        if (slot == nullptr) return;
        slot->ForgetAll();
        slot->in_use.store(false, std::memory_order_release);
        SetThisThreadSlot(nullptr);
    }
};

}  // namespace

// Nothing to mark: the thread's own end frees its slot.
void *MarkOfThisThread() {
    return nullptr;
}

// No slot is ever left behind by an ended thread.
HazardSlot *TakeOverSlotOfEndedThread(HazardSlot *, void *) {
    return nullptr;
}

void HoldSlotForThread(HazardSlot &slot, void *) {
    static thread_local SlotRelease release;
    release.slot = &slot;
}

}  // namespace dz::globalmem::detail
