// libFuzzer target for GETMAPCOLOR of one colour map (built once per map, with its sources):
// any point, any block contents and any floating-point environment of the caller, also one
// that traps on invalid, divide-by-zero and overflow. The answer must be grey or the colour the
// plain evaluation picks, bit for bit, whatever the environment, and the caller's environment
// must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzz_environment.h"
#include "globalmem.h"
#include <dozidadad/mapplugin.h>
#include "reference_maps.h"

namespace {

std::uint16_t Block() {
    static const std::uint16_t handle = INITPARAMETER();
    if (handle == 0) std::abort();
    return handle;
}

bool SameBits(const float *a, const float *b) {
    return std::memcmp(a, b, 3 * sizeof(float)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::size_t block_bytes = GETSIZE();
    if (size < 12 + 1) return 0;
    float point[3];
    std::memcpy(point, data, sizeof point);
    const std::uint8_t environment = data[12];
    data += 13;
    size -= 13;

    const std::uint16_t handle = Block();
    float colours[9] = {};
    std::memcpy(colours, data, size < block_bytes ? size : block_bytes);
    void *block = GlobalLock(handle);
    if (block == nullptr) std::abort();
    std::memcpy(block, colours, block_bytes);
    GlobalUnlock(handle);

    const int picked = DZ_FUZZ_REFERENCE(point[0], point[1], point[2]);
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    const float *expected = picked < 0 ? grey : colours + 3 * picked;

    const fuzz::Environment base = fuzz::Current();
    float rgb[3];
    GETMAPCOLOR(handle, point[0], point[1], point[2], &rgb[0], &rgb[1], &rgb[2]);
    if (!SameBits(rgb, expected)) std::abort();

    const fuzz::Environment asked = fuzz::FromByte(base, environment);
    for (const fuzz::Environment &caller : {asked, fuzz::Trapping(asked)}) {
        fuzz::Load(caller);
        float again[3];
        GETMAPCOLOR(handle, point[0], point[1], point[2], &again[0], &again[1], &again[2]);
        fuzz::RequireUnchanged(caller);
        fuzz::Load(base);
        if (!SameBits(again, expected)) std::abort();
    }
    return 0;
}
