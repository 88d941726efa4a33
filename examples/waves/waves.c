/* WAVES: a direction map whose tilt along the longitude rises and falls in a triangle wave of
 * the latitude, six waves from pole to pole.
 *
 * The latitude step t = round(atan(y / rho) / pi * 48) + 24, 0 .. 48 (3.75 degrees a step), with
 * rho = sqrt(x² + z²) in extended precision; within each wave of eight steps, s = |t mod 8 - 4| - 2
 * goes 2, 1, 0, -1, -2, -1, 0, 1, and the direction is (s / 32, 0, 1), as RIDGEMAP's are
 * (first component the tilt along the longitude, second 0, third 1). On the y axis, the origin
 * among it, there is no longitude to tilt along: the direction stays flat, (0, 0, 1). Like the
 * pack's maps it depends only on the point's direction from the origin. */
#include <dozidadad/mapkit.h>
#include <math.h>
#include <stdlib.h>

static const long double kPi = 3.14159265358979323846264338327950288L;

static void waves_direction(float x, float y, float z, float direction[3]) {
    const long double rho = sqrtl((long double)x * x + (long double)z * z);
    if (rho == 0.0L) return; /* the y axis: left flat */
    const long t = lrintl(atanl(y / rho) / kPi * 48.0L) + 24;
    const long s = labs(t % 8 - 4) - 2;
    direction[0] = (float)s / 32.0f;
}

DZ_MAPKIT_DIRECTION_MAP(waves_direction);
