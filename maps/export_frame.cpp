// The exports every plug-in has; they differ only in the data of kLibrary.
#include <cstring>

#include "globalmem.h"
#include "map_library.h"
#include "mapplugin.h"

using dz::maps::kLibrary;

extern "C" const char *LIBVERSION(void) {
    return kLibrary.kind_tag;
}

extern "C" uint16_t INITPARAMETER(void) {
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

extern "C" void SETSIZE(int32_t, float, int32_t, int32_t) {}

extern "C" uint16_t GETSIZE(void) {
    return kLibrary.block_bytes;
}

extern "C" void DONELIBRARY(uint16_t handle) {
    if (kLibrary.block_bytes != 0) GlobalFree(handle);
}

extern "C" const char *GETDIALOGNAME(void) {
    return kLibrary.dialog_name;
}

extern "C" int16_t WEP(int16_t) {
    return 1;
}
