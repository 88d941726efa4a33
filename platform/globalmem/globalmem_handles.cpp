// Choosing a number for a new block.
#include "globalmem_handles.h"

#include <mutex>

#include "globalmem_system.h"
#include "globalmem_table.h"

namespace dz::globalmem {
namespace {

HGLOBAL g_next_handle = 0;  // under TableMutex()

}  // namespace

HGLOBAL NextCandidateLocked() {
    if (g_next_handle == 0) g_next_handle = static_cast<HGLOBAL>(1 + RandomNonZero() % 65535);
    const HGLOBAL h = g_next_handle;
    g_next_handle = h == 65535 ? 1 : static_cast<HGLOBAL>(h + 1);
    return h;
}

void SetNextHandle(HGLOBAL handle) {
    std::lock_guard lock(TableMutex());
    g_next_handle = handle;
}

}  // namespace dz::globalmem
