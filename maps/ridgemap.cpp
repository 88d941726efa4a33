// RIDGEMAP: a direction whose first component follows a sawtooth round the y axis, ten ridges
// to a half turn. t = round(atan(z / x) / π × 200) + 200 in 100 .. 300, m = t mod 20, and the
// direction is ((m − 10) / 120, 0, 1).
#include "extended_math.h"
#include "map_library.h"

#include "mapplugin.h"

namespace dz::maps {
namespace {

constexpr long double kPlaneThreshold = 1e-10L;
constexpr float kLongitudeScale = 200.0f;
constexpr int kLongitudeOffset = 200;
// Where x is too small for z / x, and where the quotient is not a number, t takes 300: the
// value it approaches as x shrinks towards 0 with z > 0. Like 100 and 200 it starts a ridge.
constexpr int kLongitudeDegenerate = 300;
constexpr int kRidgePeriod = 20;
constexpr int kRidgeCentre = 10;
constexpr float kSlopeDivisor = 120.0f;

std::int16_t LongitudeIndex(float x, float z) {
    if (!(std::fabs(static_cast<long double>(x)) > kPlaneThreshold)) return kLongitudeDegenerate;
    const long double scaled = LongitudeTurns(x, z) * kLongitudeScale;
    if (std::isnan(scaled)) return kLongitudeDegenerate;
    // The angle lies within ±π/2, so t fits easily in 16 bits.
    return static_cast<std::int16_t>(RoundHalfEven(scaled) + kLongitudeOffset);
}

// The first component: (m − 10) / 120 for m = t mod 20, rounded once, to float. y is not used.
float Slope(float x, float, float z) {
    const std::int16_t m = static_cast<std::int16_t>(LongitudeIndex(x, z) % kRidgePeriod);
    return static_cast<float>(static_cast<long double>(m - kRidgeCentre) / kSlopeDivisor);
}

}  // namespace

const LibraryTraits kLibrary = {"BML1", "", 0, nullptr};

}  // namespace dz::maps

extern "C" void GETMAPDIRECTION(float x, float y, float z, float *first, float *second,
                                float *third) {
    using namespace dz::maps;
    *first = InExtendedNearest(Slope, x, y, z);
    *second = 0.0f;
    *third = 1.0f;
}
