/* A host's own loop over the export, in C: what dz_host_colours and dz_host_directions are
 * measured against. */
#include "export_loop.h"

void ColoursByExport(GETMAPCOLOR_fn colour, uint16_t handle, const float *xyz, float *rgb,
                     size_t count) {
    for (size_t i = 0; i < count; ++i, xyz += 3, rgb += 3)
        colour(handle, xyz[0], xyz[1], xyz[2], &rgb[0], &rgb[1], &rgb[2]);
}

void DirectionsByExport(GETMAPDIRECTION_fn direction, const float *xyz, float *out, size_t count) {
    for (size_t i = 0; i < count; ++i, xyz += 3, out += 3)
        direction(xyz[0], xyz[1], xyz[2], &out[0], &out[1], &out[2]);
}
