// RIDGEMAP: a direction whose first component follows a sawtooth round the y axis, ten ridges
// to a half turn. t = round(atan(z / x) / π × 200) + 200 in 100 .. 300, m = t mod 20, and the
// direction is ((m − 10) / 120, 0, 1).
#include <dozidadad/mapplugin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "angle_index.h"
#include "extended_math.h"
#include "fast_path.h"
#include "map_library.h"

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

// Built when the library is loaded, from this machine's atanl (about 0.5 ms).
const AngleIndexTable kLongitude(kLongitudeScale, kLongitudeOffset,
                                 AngleIndexTable::Measure::kQuotient);

// (m − 10) / 120 rounded once, from extended precision to float; the compiler evaluates it
// exactly as the machine would under round-to-nearest.
constexpr float SlopeOf(int m) {
    return static_cast<float>(static_cast<long double>(m - kRidgeCentre) / kSlopeDivisor);
}
// The angle lies within ±π/2, so t lies in 100 .. 300; its slope is looked up whole, without a
// division for t mod 20.
constexpr int kLargestIndex = 300;
constexpr std::array<float, kLargestIndex + 1> kSlopesByIndex = [] {
    std::array<float, kLargestIndex + 1> slopes{};
    for (int t = 0; t <= kLargestIndex; ++t) slopes[t] = SlopeOf(t % kRidgePeriod);
    return slopes;
}();

float SlopeOfIndex(int t) {
    return kSlopesByIndex[static_cast<std::size_t>(t)];
}

// The map as it is defined, one extended-precision step after another. Inside
// InExtendedNearest. y is not used.
float PlainSlope(float x, float, float z) {
    if (!(std::fabs(static_cast<long double>(x)) > kPlaneThreshold))
        return SlopeOfIndex(kLongitudeDegenerate);
    // atan is NaN just where its argument is (atan(±inf) is ±π/2).
    const long double q = static_cast<long double>(z) / x;
    if (std::isnan(q)) return SlopeOfIndex(kLongitudeDegenerate);
    return SlopeOfIndex(AngleIndex(q, kLongitudeScale) + kLongitudeOffset);
}

// The slope of each side of each slot of the table, as float bits: the lookup answers the slope
// itself. No slope has the bits of kUndecidedSlope, a NaN.
constexpr std::uint32_t kUndecidedSlope = 0xffffffff;
const std::vector<std::uint32_t> kSlopeBitsBySlot = kLongitude.ValuesBySlot<std::uint32_t>(
    [](int t) { return std::bit_cast<std::uint32_t>(SlopeOfIndex(t)); });

// The same in double precision with the step table: the slope's bits for finite input, or
// kUndecidedSlope where the table cannot vouch for the index. Finiteness and |x| against 1e-10
// are decided from the bits (fast_path.h), before any floating-point operation. A subnormal x
// lies below 1e-10; a subnormal z makes |q| < 2^-92 or, where the caller's MXCSR reads it as 0,
// 0: index 0 either way.
std::uint32_t FastSlopeBits(float x, float z) {
    const std::uint32_t x_bits = fast::MagnitudeBits(x), z_bits = fast::MagnitudeBits(z);
    if (std::max(x_bits, z_bits) >= fast::kInfinityBits) [[unlikely]]
        return kUndecidedSlope;
    if (x_bits < fast::kOriginBits) [[unlikely]]
        return std::bit_cast<std::uint32_t>(SlopeOfIndex(kLongitudeDegenerate));
    fast::Guarded(x, z);  // finite, and the divisor away from 0
    const double q = static_cast<double>(z) / x;
    return kLongitude.LookupOr(fast::Magnitude(q), std::signbit(q), kSlopeBitsBySlot.data(),
                               kUndecidedSlope);
}

// The plain evaluation's slope, for what FastSlopeBits leaves (y plays no part in it).
[[gnu::noinline, gnu::cold]] std::uint32_t SlopeBitsThePlainWay(float x, float z) {
    return std::bit_cast<std::uint32_t>(PlainInExtendedNearest<PlainSlope>(x, 0.0f, z));
}

void WriteDirection(std::uint32_t slope_bits, float *first, float *second, float *third) {
    std::memcpy(first, &slope_bits, sizeof slope_bits);
    *second = 0.0f;
    *third = 1.0f;
}

// The whole direction the plain way, entered as a tail call.
[[gnu::noinline, gnu::cold]] void DirectionThePlainWay(float x, float z, float *first,
                                                       float *second, float *third) {
    WriteDirection(SlopeBitsThePlainWay(x, z), first, second, third);
}

// How the export takes the plain evaluation, so that its common case saves no register. Where
// the result pointers come in registers (x86-64 System V), it enters DirectionThePlainWay as a
// tail call: a call that returned would need them kept through it, in registers saved and
// restored on every call. Where they come on the stack (all three on 32-bit x86, the last two
// on Windows x64), it calls SlopeBitsThePlainWay and writes the direction itself: the pointers
// are then read only at the end, and take no register during the lookup (wanted in registers
// for a tail call, they made 32-bit x86 save three).
#if defined(__x86_64__) && !defined(_WIN32)
constexpr bool kResultPointersInRegisters = true;
#else
constexpr bool kResultPointersInRegisters = false;
#endif

}  // namespace

const LibraryTraits kLibrary = {"BML1", "", 0, nullptr};

}  // namespace dz::maps

extern "C" void MAPPLUGIN_CALL GETMAPDIRECTION(float x, float, float z, float *first, float *second,
                                               float *third) {
    using namespace dz::maps;
    std::uint32_t slope = FastSlopeBits(x, z);
    if (slope == kUndecidedSlope) [[unlikely]] {
        if constexpr (kResultPointersInRegisters)
            return DirectionThePlainWay(x, z, first, second, third);
        slope = SlopeBitsThePlainWay(x, z);
    }
    WriteDirection(slope, first, second, third);
}
