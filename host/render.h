// Pictures of a map on a lit sphere.
#ifndef DOZIDADAD_HOST_RENDER_H
#define DOZIDADAD_HOST_RENDER_H

#include <dozidadad/host.h>

#include <cstdint>
#include <functional>

#include "png_output.h"

namespace maphost {

// Called on the calling thread as rows get done, with the share done, 0 .. 1; last with 1.
using Progress = std::function<void(double)>;

// A unit sphere, tilted so that the top of the y axis leans towards the viewer, on a transparent
// background. A colour map colours it from the block `handle`, shaded by one light; a
// direction map perturbs a grey sphere's normal round the y axis, so its ridges catch the light.
// `threads` threads share the rows, each row's points evaluated in one call of the host
// library; every pixel is the same whatever their number. Throws HostError when the map
// refuses the block.
Image RenderSphere(const dz_host_map *map, std::uint16_t handle, int size, int threads,
                   const Progress &progress);

}  // namespace maphost

#endif  // DOZIDADAD_HOST_RENDER_H
