// The thresholds as the fast path compares them, and why its double-precision (SSE) steps give
// what the extended-precision evaluation gives. docs/fast-path.md gives the argument.
//
// None of the steps depends on the caller's MXCSR: products of floats are exact in double; every
// other operation (sum, quotient) is off by less than one ulp in any rounding mode, and the
// margins are far wider; nothing is rounded to float. Denormals-are-zero reads a subnormal
// coordinate as 0, which changes its square by less than 2^-297: no decision can see that
// (docs/fast-path.md). Every double formed from floats is normal, so flush-to-zero never acts.
//
// Nor does the fast path depend on the caller's exception masks. No operation is invalid,
// divides by zero or overflows, so a host that unmasks those three gets no trap here; only
// inexact can rise (and denormal, for a subnormal coordinate). That holds because a NaN or an
// infinity never reaches a floating-point operation: the classification of the magnitudes
// (origin, float range, the planes) compares their bits as integers, and a signalling NaN is
// not even widened to double, which would raise invalid. Each floating-point operation that a
// branch keeps from a NaN or a zero divisor takes its operands through Guarded, after the
// branch.
#ifndef DOZIDADAD_MAPS_FAST_PATH_H
#define DOZIDADAD_MAPS_FAST_PATH_H

#include <bit>
#include <cmath>
#include <cstdint>

namespace dz::maps::fast {

// The bits of |v| as an integer. For values that are not NaN these order as the magnitudes do,
// so a comparison with a threshold's bits is the exact comparison with the threshold; a NaN
// or an infinity has bits of at least kInfinityBits. Integer work: it raises nothing, whatever
// v is. The bits are copied out of v's SSE register by an asm statement rather than by
// std::bit_cast, which the compiler may take for the value itself and copy back into a
// register for the arithmetic, a round trip on the way to the decision.
inline std::uint32_t MagnitudeBits(float v) {
    std::uint32_t bits;
    asm("movd %1, %0" : "=r"(bits) : "x"(v));
    return bits & 0x7fffffffu;
}
inline constexpr std::uint32_t kInfinityBits = 0x7f800000;

// |v|, in an SSE register. On 32-bit x86, GCC takes std::fabs of a double through the x87 unit
// (a store, fld, fabs, fstp and a load back) even with -mfpmath=sse; the SSE2 `and` with the
// sign cleared stays where the value is. Exact either way, and raises nothing. In an asm
// statement on a double rather than with intrinsics: a vector value made GCC realign the stack
// of every export that used it.
#if !defined(__x86_64__)
alignas(16) inline constexpr std::uint32_t kAllButSign[4] = {0xffffffff, 0x7fffffff, 0, 0};
#endif
inline double Magnitude(double v) {
#if defined(__x86_64__)
    return std::fabs(v);
#else
    asm("andpd %1, %0" : "+x"(v) : "m"(kAllButSign));
    return v;
#endif
}

// The bits of a double v >= 0 shifted right by `shift` (32 to 63), which leaves at most 31
// bits. 32-bit x86 has no 64-bit shift: SSE2's shifts the value where it is, instead of a store
// and two loads of its halves, shrd, shr and a test of the count.
inline std::uint32_t BitsShiftedRight(double v, int shift) {
#if defined(__x86_64__)
    return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(v) >> shift);
#else
    std::uint32_t bits;
    double count;
    asm("movd %[shift], %[count]\n\t"
        "psrlq %[count], %[v]\n\t"
        "movd %[v], %[bits]"
        : [v] "+x"(v), [bits] "=r"(bits), [count] "=&x"(count)
        : [shift] "rm"(shift));
    return bits;
#endif
}

// `above` if a > b, otherwise `below`, by a conditional move: GCC made `a > b ? above : below`
// a branch, which a point as likely on either side of b mispredicts half the time. ucomisd
// raises nothing for a quiet NaN (and a NaN gives `below`); the fast path never compares one.
template <class Integer>
inline Integer AboveOrBelow(double a, double b, Integer above, Integer below) {
    asm("ucomisd %[b], %[a]\n\tcmova %[above], %[below]"
        : [below] "+r"(below)
        : [a] "x"(a), [b] "x"(b), [above] "rm"(above)
        : "cc");
    return below;
}

// lowest <= bits < beyond, in one comparison.
constexpr bool BitsWithin(std::uint32_t bits, std::uint32_t lowest, std::uint32_t beyond) {
    return bits - lowest < beyond - lowest;
}

// The thresholds as float comparisons: for a float v >= 0, v < 1e-5 (exactly, in extended
// precision) holds just when v < 1.00000007e-5f, the next float above 1e-5; likewise
// v < 1e-10 just when v < 1.00000001e-10f, and v > 1e-10 just when v >= 1.00000001e-10f.
inline constexpr float kAxisFloat = 0x1.4f8b5ap-17f;
inline constexpr float kOriginFloat = 0x1.b7cdfep-34f;
static_assert(kAxisFloat > 1e-5L && 0x1.4f8b58p-17f < 1e-5L);
static_assert(kOriginFloat > 1e-10L && 0x1.b7cdfcp-34f < 1e-10L);
inline constexpr std::uint32_t kAxisBits = std::bit_cast<std::uint32_t>(kAxisFloat);
inline constexpr std::uint32_t kOriginBits = std::bit_cast<std::uint32_t>(kOriginFloat);
// The largest coordinate magnitude m lies below 2^126: then r <= √3 m < 2^127, far inside the
// float range, whatever the other two coordinates.
inline constexpr std::uint32_t kWithinFloatBits = std::bit_cast<std::uint32_t>(0x1p126f);

// `v` as an empty asm volatile statement leaves it, in its SSE register; nothing is emitted.
// Compilers take floating-point arithmetic to be free of side effects and may execute it ahead
// of the branch that guards it (a widening before the test that its operand is no NaN, a
// quotient before the test of its divisor). An operation on a value that comes out of this
// statement cannot move above it, and the statement, being volatile, cannot move above its
// branch.
template <class Value>
inline void GuardOne(Value &v) {
    asm volatile("" : "+x"(v));
}

// GuardOne for each value: the fast path's operations on them stay after the branch that led
// here.
template <class... Values>
inline void Guarded(Values &...values) {
    (..., GuardOne(values));
}

}  // namespace dz::maps::fast

#endif  // DOZIDADAD_MAPS_FAST_PATH_H
