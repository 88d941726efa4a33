// Many points in one call: the export called point by point, as a host's own loop would.
#include <dozidadad/host.h>

#include <cstdint>

#include "api_state.h"

using namespace maphost;

namespace {

dz_host_status CheckPoints(const void *xyz, const void *out, size_t count) {
    if (xyz == nullptr || out == nullptr) return Fail(DZ_HOST_BAD_ARGUMENT, "no points (NULL)");
    // Three floats a point: with 4-byte floats and a 32-bit size_t the limit is 4294967295 / 12 =
    // 357913941 points. Above it, the size of the array in bytes would no longer fit.
    if (count > SIZE_MAX / (3 * sizeof(float)))
        return Fail(DZ_HOST_BAD_ARGUMENT, "too many points: " + std::to_string(count));
    return DZ_HOST_OK;
}

}  // namespace

extern "C" {

dz_host_status dz_host_colours(const dz_host_map *map, uint16_t handle, const float *xyz,
                               float *rgb, size_t count) {
    const dz_host_map *open = OpenMap(map);
    if (open == nullptr) return DZ_HOST_BAD_ARGUMENT;
    if (open->kind != DZ_HOST_COLOUR)
        return Fail(DZ_HOST_WRONG_KIND, open->name + " is a direction map: it gives no colours");
    // With no points the call succeeds before the buffers or the handle are looked at, so null
    // buffers are fine here. The map itself must still be open and of the right kind.
    if (count == 0) return DZ_HOST_OK;
    if (const dz_host_status status = CheckPoints(xyz, rgb, count); status != DZ_HOST_OK)
        return status;
    // The handle is checked once, ahead of the loop, not again for each point.
    if (const dz_host_status status = CheckHandle(*open, handle); status != DZ_HOST_OK)
        return status;
    const GETMAPCOLOR_fn colour = open->plugin->getmapcolor;
    // Both pointers move on by three floats a point: for i = 2 the export reads floats 6 to 8 of
    // the caller's xyz and writes floats 6 to 8 of rgb.
    for (size_t i = 0; i < count; ++i, xyz += 3, rgb += 3)
        colour(handle, xyz[0], xyz[1], xyz[2], &rgb[0], &rgb[1], &rgb[2]);
    return DZ_HOST_OK;
}

dz_host_status dz_host_directions(const dz_host_map *map, const float *xyz, float *directions,
                                  size_t count) {
    const dz_host_map *open = OpenMap(map);
    if (open == nullptr) return DZ_HOST_BAD_ARGUMENT;
    if (open->kind != DZ_HOST_DIRECTION)
        return Fail(DZ_HOST_WRONG_KIND, open->name + " is a colour map: it gives no directions");
    if (count == 0) return DZ_HOST_OK;
    if (const dz_host_status status = CheckPoints(xyz, directions, count); status != DZ_HOST_OK)
        return status;
    // Direction exports take no block handle, so there is none to check.
    const GETMAPDIRECTION_fn direction = open->plugin->getmapdirection;
    for (size_t i = 0; i < count; ++i, xyz += 3, directions += 3)
        direction(xyz[0], xyz[1], xyz[2], &directions[0], &directions[1], &directions[2]);
    return DZ_HOST_OK;
}

}  // extern "C"
