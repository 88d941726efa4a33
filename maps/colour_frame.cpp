// GETMAPCOLOR of the colour maps: classify the point, then copy one whole colour from the block.
#include "extended_math.h"
#include "globalmem.h"
#include "map_library.h"

#include "mapplugin.h"

extern "C" void GETMAPCOLOR(uint16_t handle, float x, float y, float z, float *red, float *green,
                            float *blue) {
    const int colour = dz::maps::InExtendedNearest(dz::maps::PickColour, x, y, z);
    float rgb[3] = {0.5f, 0.5f, 0.5f};
    if (colour != dz::maps::kGrey &&
        !GlobalRead(handle, static_cast<std::uint32_t>(colour) * sizeof rgb, rgb, sizeof rgb)) {
        rgb[0] = rgb[1] = rgb[2] = 0.5f;
    }
    *red = rgb[0];
    *green = rgb[1];
    *blue = rgb[2];
}
