/*
 * mapkit.h: a map plug-in of your own in one source file, a colour map or a direction map.
 *
 * Write the function that answers for a point and the map's constants; link the static library
 * libdozidadad-mapkit (CMake: dozidadad_add_map from find_package(DozidadadMaps), which also
 * makes the export lists; KIND DIRECTION for a direction map). The kit supplies the eight
 * exports of <dozidadad/mapplugin.h> with the pack's own contract, from the same frame as
 * SWIRLMAP, CHEQUER and RIDGEMAP. A plug-in is one kind or the other: use one of the two macros
 * below, once.
 *
 * A colour map, DZ_MAPKIT_COLOUR_MAP:
 *
 *   - LIBVERSION "CML1"; GETSIZE 12 bytes per colour; GETDIALOGNAME the editor named here;
 *     SETSIZE does nothing, WEP returns 1.
 *   - INITPARAMETER makes a parameter block filled with the defaults, in the user's shared
 *     block folder (Windows: a named mapping of the user's), so that the editors,
 *     `maphost block`, the block library and any other process of the user open it by its
 *     number; DONELIBRARY frees it.
 *   - GETMAPCOLOR calls your function and copies the colour it picked, one whole colour, old or
 *     new, while an editor writes the block; grey 0.5 for DZ_MAPKIT_GREY, for a colour number
 *     the block does not hold and for a handle that names no block. Any thread, concurrently.
 *   - A NaN or infinite coordinate, or a point whose distance from the origin does not fit in
 *     a float, is grey without calling your function. With DZ_MAPKIT_GREY_ORIGIN_AND_AXIS the
 *     pack's rule for degenerate points holds too: grey where r = sqrt(x² + y² + z²) < 1e-10
 *     (the origin) or rho = sqrt(x² + z²) < 1e-5 (the y axis), each computed in extended
 *     precision and stored as a float before it is compared.
 *
 * A direction map, DZ_MAPKIT_DIRECTION_MAP (exports at RIDGEMAP's ordinals):
 *
 *   - LIBVERSION "BML1"; INITPARAMETER 0 (no block); GETSIZE 0; GETDIALOGNAME "" (no editor);
 *     SETSIZE and DONELIBRARY do nothing, whatever their arguments; WEP returns 1.
 *   - GETMAPDIRECTION writes the three components your function gives. Your function finds
 *     them holding the flat direction (0, 0, 1) (DZ_MAPKIT_FLAT_FIRST, _SECOND, _THIRD), and
 *     what it leaves unwritten stays so. Any thread, concurrently.
 *   - A NaN or infinite coordinate, or a point whose distance from the origin does not fit in
 *     a float, is the flat direction without calling your function: the direction RIDGEMAP gives
 *     at the middle of a ridge, which tilts nothing in a host that shades as maphost does, and
 *     a unit vector for a host that normalises it. Every other point is yours, the origin and
 *     the y axis included: there is no rule for them in a direction map (RIDGEMAP treats only
 *     |x| <= 1e-10 apart, in its own way), so your function answers them as it sees fit.
 *
 * For both kinds, your function runs in x87 extended precision (long double, 64-bit
 * significand) with round-to-nearest, and double and float arithmetic (SSE) round to nearest
 * without flush-to-zero; invalid, divide-by-zero and overflow are masked. The caller's control
 * words come back bit for bit and the flags of those three exceptions as the caller had them,
 * so no caller traps, whatever its modes.
 *
 * The stock editors edit a kit colour map's block: TRIPICK.EXE three colours, DUOPICK.EXE two.
 *
 *   #include <math.h>
 *   #include <dozidadad/mapkit.h>
 *
 *   static int pick(float x, float y, float z) {         // in extended precision
 *       long double r = sqrtl((long double)x * x + (long double)y * y + (long double)z * z);
 *       return (long)floorl(r * 4) % 2 ? DZ_MAPKIT_COLOUR_2 : DZ_MAPKIT_COLOUR_1;
 *   }
 *
 *   DZ_MAPKIT_COLOUR_MAP(pick, "DUOPICK.EXE", 2, DZ_MAPKIT_GREY_ORIGIN_AND_AXIS,
 *                        1.0f, 0.8f, 0.0f,    // colour 1
 *                        0.0f, 0.0f, 0.6f);   // colour 2
 *
 * and a direction map, tilted along the longitude by a sawtooth of the height y:
 *
 *   static void tilt(float x, float y, float z, float direction[3]) {
 *       direction[0] = (float)(fmodl(fabsl((long double)y) * 8, 1.0L) / 16 - 0.03125L);
 *   }
 *
 *   DZ_MAPKIT_DIRECTION_MAP(tilt);
 *
 * Each macro is used at file scope, in C (C99 or later) or C++ (C++11 or later).
 */
#ifndef DOZIDADAD_MAPKIT_H
#define DOZIDADAD_MAPKIT_H

#include <dozidadad/mapplugin.h>

/* The kit's own names are no exports: hidden where the system has such a thing. */
#if defined(__GNUC__) && !defined(_WIN32)
#define DZ_MAPKIT_INTERNAL __attribute__((visibility("hidden")))
#else
#define DZ_MAPKIT_INTERNAL
#endif
/* Keeps an object that nothing names in the program (GCC and clang). */
#if defined(__GNUC__)
#define DZ_MAPKIT_KEEP __attribute__((used))
#else
#define DZ_MAPKIT_KEEP
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What the pick function answers: the colour number, 0-based, or grey. */
enum {
    DZ_MAPKIT_GREY = -1,
    DZ_MAPKIT_COLOUR_1 = 0,
    DZ_MAPKIT_COLOUR_2 = 1,
    DZ_MAPKIT_COLOUR_3 = 2
};

/* A block holds one to three colours of three floats each: red, green, blue. */
#define DZ_MAPKIT_MAX_COLOURS 3

/* Flags. */
#define DZ_MAPKIT_GREY_ORIGIN_AND_AXIS 1u /* grey at the origin and on the y axis */

/* The colour for the point (x, y, z), finite and within the float range: a colour number or
 * DZ_MAPKIT_GREY. Called from any thread, concurrently; keep no state between calls. */
typedef int dz_mapkit_pick_fn(float x, float y, float z);

/* A colour map's constants. `editor` is a file name beside the plug-in ("TRIPICK.EXE",
 * "DUOPICK.EXE", or "" for none); `colours` 1 to 3 (a larger count is taken as 3, 0 gives no
 * block); `defaults` red, green, blue for each colour, the block's contents when it is made. */
struct dz_mapkit_colour_map {
    dz_mapkit_pick_fn *pick;
    const char *editor;
    unsigned colours;
    unsigned flags;
    float defaults[3 * DZ_MAPKIT_MAX_COLOURS];
};

/* Defined by DZ_MAPKIT_COLOUR_MAP, read by the kit. */
DZ_MAPKIT_INTERNAL extern const struct dz_mapkit_colour_map dz_mapkit_colour_map;
/* Defined by the kit: naming it brings the kit's colour-map exports into the plug-in. */
DZ_MAPKIT_INTERNAL extern const char dz_mapkit_colour_frame;

/* What a direction map's out-values hold before your function is called, and the answer for
 * input the kit does not hand to it: first, second, third component. */
#define DZ_MAPKIT_FLAT_FIRST 0.0f
#define DZ_MAPKIT_FLAT_SECOND 0.0f
#define DZ_MAPKIT_FLAT_THIRD 1.0f

/* The direction for the point (x, y, z), finite and within the float range, written into
 * direction[0], [1], [2] (first, second, third component), which hold (0, 0, 1) when it is
 * called. Called from any thread, concurrently; keep no state between calls. */
typedef void dz_mapkit_direction_fn(float x, float y, float z, float direction[3]);

/* A direction map's constants: its function. */
struct dz_mapkit_direction_map {
    dz_mapkit_direction_fn *direction;
};

/* Defined by DZ_MAPKIT_DIRECTION_MAP, read by the kit. */
DZ_MAPKIT_INTERNAL extern const struct dz_mapkit_direction_map dz_mapkit_direction_map;
/* Defined by the kit: naming it brings the kit's direction-map exports into the plug-in. */
DZ_MAPKIT_INTERNAL extern const char dz_mapkit_direction_frame;

#ifdef __cplusplus
}
#define DZ_MAPKIT_LINKAGE_ extern "C"
#else
#define DZ_MAPKIT_LINKAGE_
#endif

/* DZ_MAPKIT_COLOUR_MAP(pick, editor, colours, flags, defaults...): the map's constants, and
 * the reference that makes the linker take the kit's exports from the static library. */
#define DZ_MAPKIT_COLOUR_MAP(pick, editor, colours, flags, ...)                   \
    DZ_MAPKIT_LINKAGE_ const struct dz_mapkit_colour_map dz_mapkit_colour_map = { \
        (pick), (editor), (colours), (flags), {__VA_ARGS__}};                     \
    DZ_MAPKIT_KEEP static const char *const dz_mapkit_frame_reference_ = &dz_mapkit_colour_frame

/* DZ_MAPKIT_DIRECTION_MAP(direction): the map's function, and the reference that makes the
 * linker take the kit's direction-map exports from the static library. (A file that uses both
 * macros defines dz_mapkit_frame_reference_ twice: a plug-in is one kind of map.) */
#define DZ_MAPKIT_DIRECTION_MAP(direction)                                              \
    DZ_MAPKIT_LINKAGE_ const struct dz_mapkit_direction_map dz_mapkit_direction_map = { \
        (direction)};                                                                   \
    DZ_MAPKIT_KEEP static const char *const dz_mapkit_frame_reference_ = &dz_mapkit_direction_frame

#endif /* DOZIDADAD_MAPKIT_H */
