// The exports every plug-in has; they differ only in the data of kLibrary.
#include <dozidadad/mapplugin.h>

#include <cstring>

#include "globalmem.h"
#include "map_library.h"

using dz::maps::kLibrary;

extern "C" const char *MAPPLUGIN_CALL LIBVERSION(void) {
    return kLibrary.kind_tag;
}

// Each successful call allocates a new block filled with the defaults and leaves it unlocked; the
// caller holds the handle until DONELIBRARY frees it.
extern "C" uint16_t MAPPLUGIN_CALL INITPARAMETER(void) {
    // A map without a block has null defaults, so this return also keeps them from memcpy.
    if (kLibrary.block_bytes == 0) return 0;
    const HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, kLibrary.block_bytes);
    if (handle == 0) return 0;
    void *block = GlobalLock(handle);
    if (block == nullptr) {
        GlobalFree(handle);
        return 0;
    }
    std::memcpy(block, kLibrary.defaults, kLibrary.block_bytes);
    GlobalUnlock(handle);
    return handle;
}

extern "C" void MAPPLUGIN_CALL SETSIZE(int32_t, float, int32_t, int32_t) {}

extern "C" uint16_t MAPPLUGIN_CALL GETSIZE(void) {
    // In bytes, not floats: SWIRLMAP's nine floats give 36.
    return kLibrary.block_bytes;
}

extern "C" void MAPPLUGIN_CALL DONELIBRARY(uint16_t handle) {
    // Mirrors INITPARAMETER, which allocates nothing when block_bytes is 0.
    if (kLibrary.block_bytes != 0) GlobalFree(handle);
}

extern "C" const char *MAPPLUGIN_CALL GETDIALOGNAME(void) {
    return kLibrary.dialog_name;
}

extern "C" int16_t MAPPLUGIN_CALL WEP(int16_t) {
    return 1;
}
