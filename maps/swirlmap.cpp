// SWIRLMAP: three colours in slanting bands that wind round the y axis.
//
// Latitude index t1 = round(atan(y / ρ) / π × 100) + 50 in 0 .. 100, longitude index
// t2 = round(atan(z / x) / π × 200) + 100 in 0 .. 200 (20 near the plane x = 0); the band
// position (t1 + t2) mod 30 picks colour 1 for 0 .. 9, colour 2 for 10 .. 19, colour 3 above.
#include <array>

#include "angle_index.h"
#include "colour_point.h"
#include "extended_math.h"
#include "fast_path.h"
#include "map_library.h"

namespace dz::maps {
namespace {

constexpr float kDefaults[9] = {
    1.0f, 0.0f, 0.0f,  // red
    0.0f, 1.0f, 0.0f,  // green
    0.0f, 0.0f, 1.0f,  // blue
};

constexpr float kLatitudeScale = 100.0f;
constexpr float kLongitudeScale = 200.0f;
constexpr int kLatitudeOffset = 50;
constexpr int kLongitudeOffset = 100;
// Near x = 0 the index sits in the band position of 200, the value approached as the angle
// nears +π/2.
constexpr int kLongitudeNearPlane = 20;
constexpr int kBandPeriod = 30;
constexpr int kBandWidth = 10;

// Built when the library is loaded, from this machine's atanl: the latitude from y² / ρ², the
// longitude from z / x.
const AngleIndexTable kLatitude(kLatitudeScale, kLatitudeOffset, AngleIndexTable::Measure::kSquare);
const AngleIndexTable kLongitude(kLongitudeScale, kLongitudeOffset,
                                 AngleIndexTable::Measure::kQuotient);

// The angles lie within ±π/2, so both indices fit easily in 16 bits, and their sum is at most
// 300.
constexpr int kLargestBandSum = 300;
constexpr ColourPick BandColour(int t1, int t2) {
    const int k = (static_cast<std::int16_t>(t1) + static_cast<std::int16_t>(t2)) % kBandPeriod;
    return ColourNumber(k / kBandWidth);
}

// BandColour of every sum t1 + t2, for the fast path to look up instead of dividing.
constexpr auto kBandColours = [] {
    std::array<ColourPick, kLargestBandSum + 1> colours{};
    for (int sum = 0; sum <= kLargestBandSum; ++sum) colours[sum] = BandColour(sum, 0);
    return colours;
}();

// The map as it is defined, one extended-precision step after another. Inside
// InExtendedNearest.
ColourPick PlainPick(float x, float y, float z) {
    const ClassifiedPoint p = ClassifyExtended(x, y, z);
    if (p.kind != PointClass::kOnMap) return ColourPick::kGrey;
    const int t1 =
        AngleIndex(static_cast<long double>(y) / p.rho, kLatitudeScale) + kLatitudeOffset;
    const int t2 = NearPlaneX0(x) ? kLongitudeNearPlane
                                  : AngleIndex(static_cast<long double>(z) / x, kLongitudeScale) +
                                        kLongitudeOffset;
    return BandColour(t1, t2);
}

}  // namespace

// The same decisions in double precision with the step tables, or kUndecided where a guard
// cannot vouch for one of them. GETMAPCOLOR (colour_frame.cpp) is where the fast path and the
// plain evaluation meet.
ColourPick FastPick(float x, float y, float z) {
    const SquaredPoint p = ClassifyFast(x, y, z);
    if (p.kind != FastClass::kOnMap) [[unlikely]]
        return p.kind == FastClass::kAxis ? ColourPick::kGrey : ColourPick::kUndecided;
    const int t1 = kLatitude.IndexOr(p.yy / p.squares, std::signbit(y));
    if (t1 == AngleIndexTable::kUndecided) [[unlikely]]
        return ColourPick::kUndecided;
    if (NearPlaneFast(x)) [[unlikely]]
        return kBandColours[t1 + kLongitudeNearPlane];
    // The quotient of the coordinates widened once, for the squares; the divisor away from 0.
    double wide_x = p.x, wide_z = p.z;
    fast::Guarded(wide_x, wide_z);
    const double along = wide_z / wide_x;
    const int t2 = kLongitude.IndexOr(fast::Magnitude(along), std::signbit(along));
    if (t2 == AngleIndexTable::kUndecided) [[unlikely]]
        return ColourPick::kUndecided;
    return kBandColours[t1 + t2];
}

const LibraryTraits kLibrary = {"CML1", "TRIPICK.EXE", sizeof kDefaults, kDefaults};

ColourPick PlainPickInExtended(float x, float y, float z) {
    return PlainInExtendedNearest<PlainPick>(x, y, z);
}

}  // namespace dz::maps
