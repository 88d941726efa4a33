// GETMAPCOLOR of the colour maps: classify the point, then copy one whole colour from the block.
//
// The export itself is the common case only: a colour the fast path decides, read at once from
// the block this thread read before, the three words kept in registers. Everything else (the
// plain evaluation, grey, a first read, a block that died, a write met during the copy) is
// ColourTheWholeWay, entered as a tail call, so that the common case saves no register and
// keeps no frame.
#include <dozidadad/mapplugin.h>

#include "globalmem.h"
#include "map_library.h"

namespace dz::maps {
namespace {

constexpr float kGrey = 0.5f;

// Every pick's offset is a multiple of 4: said here, the copy needs no path for bytes, and the
// colour's words stay in registers.
std::uint32_t OffsetOf(ColourPick pick) {
    const auto offset = static_cast<std::uint32_t>(pick);
    if (offset % 4 != 0) __builtin_unreachable();
    return offset;
}

[[gnu::noinline, gnu::cold]] void ColourTheWholeWay(std::uint16_t handle, ColourPick pick, float x,
                                                    float y, float z, float *red, float *green,
                                                    float *blue) {
    if (pick == ColourPick::kUndecided) pick = PlainPickInExtended(x, y, z);
    float rgb[3];
    if (pick == ColourPick::kGrey || !GlobalRead(handle, OffsetOf(pick), rgb, sizeof rgb)) {
        rgb[0] = rgb[1] = rgb[2] = kGrey;
    }
    *red = rgb[0];
    *green = rgb[1];
    *blue = rgb[2];
}

}  // namespace
}  // namespace dz::maps

// Flattened: the fast pick and the block read are inlined whole on every target (GCC left the
// read a call on 32-bit x86, where a thread's slot takes more code to find).
extern "C" [[gnu::flatten]] void MAPPLUGIN_CALL GETMAPCOLOR(uint16_t handle, float x, float y,
                                                            float z, float *red, float *green,
                                                            float *blue) {
    using namespace dz::maps;
    const ColourPick pick = FastPick(x, y, z);
    if (pick < ColourPick::kGrey) [[likely]] {
        float rgb[3];
        if (GlobalReadAtOnce(handle, OffsetOf(pick), rgb, sizeof rgb)) [[likely]] {
            *red = rgb[0];
            *green = rgb[1];
            *blue = rgb[2];
            return;
        }
    }
    ColourTheWholeWay(handle, pick, x, y, z, red, green, blue);
}
