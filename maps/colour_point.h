// What a colour map first decides about a point: whether it lies on the map at all, and if so
// its distance ρ from the y axis, stored as a float.
#ifndef DOZIDADAD_MAPS_COLOUR_POINT_H
#define DOZIDADAD_MAPS_COLOUR_POINT_H

#include <algorithm>
#include <cstdint>
#include <optional>

#include "angle_index.h"
#include "extended_math.h"
#include "fast_path.h"

namespace dz::maps {

enum class PointClass : std::uint8_t {
    kOnMap,
    kOrigin,          // r < 1e-10
    kAxis,            // ρ < 1e-5
    kUnclassifiable,  // not finite, or r beyond the float range
};

struct ClassifiedPoint {
    PointClass kind;
    float rho;  // for kOnMap
};

// The plain classification: r = sqrt((x² + y²) + z²) and ρ = sqrt(x² + z²) in extended
// precision, each stored as a float before it is compared. The squares of floats need 48 bits
// and are exact in the 64-bit significand. Inside InExtendedNearest.
inline ClassifiedPoint ClassifyExtended(float x, float y, float z) {
    const long double xx = static_cast<long double>(x) * x;
    const long double yy = static_cast<long double>(y) * y;
    const long double zz = static_cast<long double>(z) * z;
    const long double r_wide = std::sqrt((xx + yy) + zz);
    if (!(r_wide < kFloatOverflow)) return {PointClass::kUnclassifiable, 0};
    if (static_cast<float>(r_wide) < kOriginThreshold) return {PointClass::kOrigin, 0};
    const float rho = static_cast<float>(std::sqrt(xx + zz));
    if (rho < kAxisThreshold) return {PointClass::kAxis, 0};
    return {PointClass::kOnMap, rho};
}

// What the fast classification decides: on the map, on the axis (grey), or nothing (the plain
// evaluation decides: near the origin, near the axis threshold, near the float range, input that
// is not finite).
enum class FastClass : std::uint8_t { kOnMap, kAxis, kUndecided };

// A point as the fast path sees it: its class, and for a point on the map the squares it
// decides the latitude from.
struct SquaredPoint {
    FastClass kind;
    double yy;       // y², exact
    double squares;  // x² + z², within 2^-52 of the sum
    double x, z;     // the coordinates widened, for the longitude's quotient
};

// The classification in double precision, where it is sure to agree with the plain one. r is
// decided from the largest coordinate magnitude m, compared as bits (fast_path.h): r lies
// between m and √3 m, so m >= 1.00000001e-10f (the next float above 1e-10) puts the stored r at
// 1e-10 or above, and m < 2^126 puts it inside the float range; NaNs and infinities fall outside
// that before any floating-point operation. The squares of floats are exact in double too, and
// ρ is only compared with margins far wider than any rounding (against 0.9e-5 and 1.1e-5).
// Nothing near the origin, near the axis threshold, near the float range or for input that is
// not finite.
inline SquaredPoint ClassifyFast(float x, float y, float z) {
    const std::uint32_t largest =
        std::max({fast::MagnitudeBits(x), fast::MagnitudeBits(y), fast::MagnitudeBits(z)});
    if (!fast::BitsWithin(largest, fast::kOriginBits, fast::kWithinFloatBits)) [[unlikely]]
        return {FastClass::kUndecided, 0, 0, 0, 0};
    fast::Guarded(x, y, z);
    const double wide_x = x, wide_z = z;
    const double xx = wide_x * wide_x;
    const double zz = wide_z * wide_z;
    double squares = xx + zz;
    // Off the axis for sure is the common case, and one comparison.
    if (!(squares >= 1.21e-10)) [[unlikely]]
        return {squares <= 0.81e-10 ? FastClass::kAxis : FastClass::kUndecided, 0, 0, 0, 0};
    fast::Guarded(squares);  // the latitude divides by it
    const double yy = static_cast<double>(y) * y;
    return {FastClass::kOnMap, yy, squares, wide_x, wide_z};
}

// |x| < 1e-5: the map's fixed longitude applies. Exact, from the bits.
inline bool NearPlaneFast(float x) {
    return fast::MagnitudeBits(x) < fast::kAxisBits;
}

}  // namespace dz::maps

#endif  // DOZIDADAD_MAPS_COLOUR_POINT_H
