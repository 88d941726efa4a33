// Extended-precision helpers shared by the three maps: constants with their exact bits, the
// rounding-mode scope, the rounding rule and the two angles round the axes.
#ifndef DOZIDADAD_MAPS_EXTENDED_MATH_H
#define DOZIDADAD_MAPS_EXTENDED_MATH_H

#include <cmath>
#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#include <cfenv>
#endif

namespace dz::maps {

static_assert(__LDBL_MANT_DIG__ == 64, "the maps are defined in x87 extended precision");

// π rounded to a 64-bit significand; atanl(1) is exactly a quarter of it.
inline constexpr long double kPi = 0x1.921fb54442d1846ap+1L;
inline constexpr long double kOriginThreshold = 1e-10L;
inline constexpr long double kAxisThreshold = 1e-5L;
// The smallest value that rounds to infinity as a float: halfway between FLT_MAX and 2^128.
inline constexpr long double kFloatOverflow = 0x1.ffffffp+127L;

// Makes the compiler take v as changed here, so that no arithmetic on it moves above this point.
inline void PinInput(float &v) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("" : "+x"(v));
#else
    asm volatile("" : "+m"(v));
#endif
}

// Round-to-nearest and 64-bit precision for the lifetime of the scope, whatever the calling
// thread had set; the caller's control word comes back at the end. The inputs pass through the
// scope so that no arithmetic on them is scheduled before the mode is set.
class ExtendedNearestScope {
  public:
    template <class... Floats>
    explicit ExtendedNearestScope(Floats &...inputs) {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("fnstcw %0" : "=m"(saved_));
        // Rounding control (bits 10-11) to nearest, precision control (bits 8-9) to 64 bits.
        const std::uint16_t wanted = static_cast<std::uint16_t>((saved_ & ~0x0f00u) | 0x0300u);
        if (wanted != saved_) {
            asm volatile("fldcw %0" : : "m"(wanted) : "memory");
            changed_ = true;
        }
        (PinInput(inputs), ...);
#else
        saved_ = std::fegetround();
        changed_ = saved_ != FE_TONEAREST && std::fesetround(FE_TONEAREST) == 0;
        (PinInput(inputs), ...);
#endif
    }
    ~ExtendedNearestScope() {
        if (!changed_) return;
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("fldcw %0" : : "m"(saved_) : "memory");
#else
        std::fesetround(saved_);
#endif
    }
    ExtendedNearestScope(const ExtendedNearestScope &) = delete;
    ExtendedNearestScope &operator=(const ExtendedNearestScope &) = delete;

  private:
#if defined(__x86_64__) || defined(__i386__)
    std::uint16_t saved_ = 0;
#else
    int saved_ = 0;
#endif
    bool changed_ = false;
};

// Nearest integer, an exact half to the even neighbour (2.5 → 2, −2.5 → −2). Only for values
// far inside the int32 range, inside an ExtendedNearestScope.
inline std::int32_t RoundHalfEven(long double v) {
    return static_cast<std::int32_t>(std::lrint(v));
}

// The latitude as a fraction of a half turn, atan(y / ρ) / π, in −1/2 .. 1/2.
inline long double LatitudeTurns(float y, float rho) {
    return std::atan(static_cast<long double>(y) / rho) / kPi;
}

// The direction round the y axis as a fraction of a half turn, atan(z / x) / π.
inline long double LongitudeTurns(float x, float z) {
    return std::atan(static_cast<long double>(z) / x) / kPi;
}

// Distance from the y axis of a point a colour map can classify, stored as single after the
// distance from the origin was; a negative value for a point the colour maps leave grey: the
// origin, the y axis, and points that are not finite or lie farther than a float reaches.
inline float ColourMapAxisDistance(float x, float y, float z) {
    const long double xx = static_cast<long double>(x) * x;
    const long double yy = static_cast<long double>(y) * y;
    const long double zz = static_cast<long double>(z) * z;
    const long double r_wide = std::sqrt((xx + yy) + zz);
    if (!(r_wide < kFloatOverflow)) return -1.0f;
    const float r = static_cast<float>(r_wide);
    if (r < kOriginThreshold) return -1.0f;
    const float rho = static_cast<float>(std::sqrt(xx + zz));
    if (rho < kAxisThreshold) return -1.0f;
    return rho;
}

// Points this close to the plane x = 0 take a fixed longitude instead of atan(z / x).
inline bool NearPlaneX0(float x) {
    return std::fabs(static_cast<long double>(x)) < kAxisThreshold;
}

}  // namespace dz::maps

#endif  // DOZIDADAD_MAPS_EXTENDED_MATH_H
