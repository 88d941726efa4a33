// Extended-precision helpers shared by the three maps: constants with their exact bits, the
// rounding-mode frame, the rounding rule and the one angle index all maps compute.
#ifndef DOZIDADAD_MAPS_EXTENDED_MATH_H
#define DOZIDADAD_MAPS_EXTENDED_MATH_H

#include <cmath>
#include <cstdint>
#include <type_traits>

// x86-64, or 32-bit x86 with SSE2 doing the double arithmetic (-msse2 -mfpmath=sse), as the
// fast path's argument assumes.
#if !defined(__x86_64__) && !(defined(__i386__) && defined(__SSE2_MATH__))
#error "the maps are defined in x87 extended precision and built for x86-64 or x86 with SSE2"
#endif

namespace dz::maps {

static_assert(__LDBL_MANT_DIG__ == 64, "the maps are defined in x87 extended precision");

// π rounded to a 64-bit significand; atanl(1) is exactly a quarter of it.
inline constexpr long double kPi = 0x1.921fb54442d1846ap+1L;
inline constexpr long double kOriginThreshold = 1e-10L;
inline constexpr long double kAxisThreshold = 1e-5L;
// The smallest value that rounds to infinity as a float: halfway between FLT_MAX and 2^128.
inline constexpr long double kFloatOverflow = 0x1.ffffffp+127L;

// The caller's x87 control word with rounding to nearest (bits 10-11 clear) and a 64-bit
// significand (bits 8-9 set); the exception masks stay as the caller had them.
constexpr std::uint16_t ExtendedNearest(std::uint16_t control) {
    return static_cast<std::uint16_t>((control & ~0x0f00u) | 0x0300u);
}

// Loads `control` and hands `result` through the same instruction, so the compiler must finish
// computing (and converting) the result before the control word changes back.
template <class Result>
inline void LoadControlWordAfter(Result &result, const std::uint16_t &control) {
    if constexpr (std::is_same_v<Result, long double>) {
        asm volatile("fldcw %1" : "+m"(result) : "m"(control) : "memory");
    } else if constexpr (std::is_floating_point_v<Result>) {
        asm volatile("fldcw %1" : "+x"(result) : "m"(control) : "memory");
    } else {
        asm volatile("fldcw %1" : "+r"(result) : "m"(control) : "memory");
    }
}

// Runs evaluate(x, y, z) with round-to-nearest and 64-bit precision, whatever the calling thread
// had set, and gives the caller's control word back before returning. The inputs and the
// result are operands of the two fldcw instructions: no arithmetic on them can be scheduled
// outside, which ordering by `asm volatile` alone does not ensure for work in registers.
// SSE arithmetic is not used on the values, so the caller's MXCSR does not matter.
template <class Evaluate>
inline auto InExtendedNearest(Evaluate evaluate, float x, float y, float z) {
    std::uint16_t saved;
    asm volatile("fnstcw %0" : "=m"(saved));
    const std::uint16_t wanted = ExtendedNearest(saved);
    if (wanted == saved) return evaluate(x, y, z);
    asm volatile("fldcw %3" : "+x"(x), "+x"(y), "+x"(z) : "m"(wanted) : "memory");
    auto result = evaluate(x, y, z);
    LoadControlWordAfter(result, saved);
    return result;
}

// The same for one long double input, which passes through the fldcw in memory.
template <class Evaluate>
inline auto InExtendedNearest(Evaluate evaluate, long double q) {
    std::uint16_t saved;
    asm volatile("fnstcw %0" : "=m"(saved));
    const std::uint16_t wanted = ExtendedNearest(saved);
    if (wanted == saved) return evaluate(q);
    asm volatile("fldcw %1" : "+m"(q) : "m"(wanted) : "memory");
    auto result = evaluate(q);
    LoadControlWordAfter(result, saved);
    return result;
}

// The plain evaluation `Plain` under InExtendedNearest, out of line and cold: the fast path
// that calls it when it cannot decide stays small.
template <auto Plain>
[[gnu::noinline, gnu::cold]] auto PlainInExtendedNearest(float x, float y, float z) {
    return InExtendedNearest(Plain, x, y, z);
}

// Nearest integer, an exact half to the even neighbour (2.5 → 2, −2.5 → −2). Only for values
// far inside the int32 range, inside InExtendedNearest.
inline std::int32_t RoundHalfEven(long double v) {
    return static_cast<std::int32_t>(std::lrint(v));
}

// The index a map takes from a quotient: round(atan(q) / π × scale), rounded to nearest with
// ties to even, in extended precision. The one definition of it: the plain evaluation and the
// fast path's tables both use this.
inline std::int32_t AngleIndex(long double q, float scale) {
    return RoundHalfEven(std::atan(q) / kPi * scale);
}

// Points this close to the plane x = 0 take a fixed longitude instead of atan(z / x).
inline bool NearPlaneX0(float x) {
    return std::fabs(static_cast<long double>(x)) < kAxisThreshold;
}

}  // namespace dz::maps

#endif  // DOZIDADAD_MAPS_EXTENDED_MATH_H
