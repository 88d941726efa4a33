/* A host's own loop over GETMAPCOLOR or GETMAPDIRECTION, point by point (export_loop.c). */
#ifndef DOZIDADAD_BENCH_EXPORT_LOOP_H
#define DOZIDADAD_BENCH_EXPORT_LOOP_H

#include <dozidadad/mapplugin.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void ColoursByExport(GETMAPCOLOR_fn colour, uint16_t handle, const float *xyz, float *rgb,
                     size_t count);
void DirectionsByExport(GETMAPDIRECTION_fn direction, const float *xyz, float *out, size_t count);

#ifdef __cplusplus
}
#endif

#endif /* DOZIDADAD_BENCH_EXPORT_LOOP_H */
