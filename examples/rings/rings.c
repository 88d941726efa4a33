/* RINGS: two colours in concentric bands a quarter wide round the origin.
 *
 * Band k = floor(4 r), with r = sqrt((x² + y²) + z²) in extended precision: even bands take
 * colour 1, odd bands colour 2. Grey at the origin and on the y axis, as in the pack's maps. */
#include <dozidadad/mapkit.h>
#include <math.h>

static int rings_pick(float x, float y, float z) {
    const long double xx = (long double)x * x, yy = (long double)y * y, zz = (long double)z * z;
    const long double band = floorl(4.0L * sqrtl((xx + yy) + zz));
    return fmodl(band, 2.0L) == 0.0L ? DZ_MAPKIT_COLOUR_1 : DZ_MAPKIT_COLOUR_2;
}

/* clang-format off */
DZ_MAPKIT_COLOUR_MAP(rings_pick, "DUOPICK.EXE", 2, DZ_MAPKIT_GREY_ORIGIN_AND_AXIS,
                     1.0f, 0.8f, 0.0f,  /* colour 1: amber */
                     0.0f, 0.0f, 0.6f); /* colour 2: blue */
/* clang-format on */
