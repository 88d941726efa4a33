// SWIRLMAP: three colours in slanting bands that wind round the y axis.
//
// Latitude index t1 = round(atan(y / ρ) / π × 100) + 50 in 0 .. 100, longitude index
// t2 = round(atan(z / x) / π × 200) + 100 in 0 .. 200 (20 near the plane x = 0); the band
// position (t1 + t2) mod 30 picks colour 1 for 0 .. 9, colour 2 for 10 .. 19, colour 3 above.
#include "extended_math.h"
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

}  // namespace

const LibraryTraits kLibrary = {"CML1", "TRIPICK.EXE", sizeof kDefaults, kDefaults};

int PickColour(float x, float y, float z) {
    const float rho = ColourMapAxisDistance(x, y, z);
    if (rho < 0.0f) return kGrey;
    // The angles lie within ±π/2, so both indices fit easily in 16 bits.
    const std::int16_t t1 = static_cast<std::int16_t>(
        RoundHalfEven(LatitudeTurns(y, rho) * kLatitudeScale) + kLatitudeOffset);
    const std::int16_t t2 =
        NearPlaneX0(x)
            ? std::int16_t{kLongitudeNearPlane}
            : static_cast<std::int16_t>(RoundHalfEven(LongitudeTurns(x, z) * kLongitudeScale) +
                                        kLongitudeOffset);
    const int k = (t1 + t2) % kBandPeriod;
    return k / kBandWidth;
}

}  // namespace dz::maps
