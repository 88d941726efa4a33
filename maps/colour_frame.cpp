// GETMAPCOLOR of the colour maps: classify the point, then copy one whole colour from the block.
#include "globalmem.h"
#include "map_library.h"
#include <dozidadad/mapplugin.h>

extern "C" void MAPPLUGIN_CALL GETMAPCOLOR(uint16_t handle, float x, float y, float z, float *red,
                                           float *green, float *blue) {
    using dz::maps::ColourPick;
    const ColourPick pick = dz::maps::PickColour(x, y, z);
    float rgb[3] = {0.5f, 0.5f, 0.5f};
    const auto offset = static_cast<std::uint32_t>(pick) * static_cast<std::uint32_t>(sizeof rgb);
    if (pick != ColourPick::kGrey && !GlobalRead(handle, offset, rgb, sizeof rgb)) {
        rgb[0] = rgb[1] = rgb[2] = 0.5f;
    }
    *red = rgb[0];
    *green = rgb[1];
    *blue = rgb[2];
}
