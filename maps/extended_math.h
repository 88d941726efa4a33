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

// The exceptions the plain evaluation masks for itself: invalid (bit 0), divide-by-zero (bit 2)
// and overflow (bit 3). The same bits are the masks in the x87 control word and the flags in
// its status word, and the flags in MXCSR, whose masks are the flags' bits shifted by 7.
// Denormal, underflow and inexact keep the caller's masks.
inline constexpr std::uint16_t kX87Trapping = 0x0d;
inline constexpr std::uint32_t kSseTrappingFlags = 0x0d;
inline constexpr std::uint32_t kSseTrappingMasks = kSseTrappingFlags << 7;
inline constexpr std::uint32_t kSseFlags = 0x3f;

// The caller's x87 control word with rounding to nearest (bits 10-11 clear), a 64-bit
// significand (bits 8-9 set) and invalid, divide-by-zero and overflow masked.
constexpr std::uint16_t ExtendedNearest(std::uint16_t control) {
    return static_cast<std::uint16_t>((control & ~0x0f00u) | 0x0300u | kX87Trapping);
}

// The caller's MXCSR with invalid, divide-by-zero and overflow masked.
constexpr std::uint32_t SseMasked(std::uint32_t mxcsr) {
    return mxcsr | kSseTrappingMasks;
}

// MXCSR's rounding control (bits 13-14), flush-to-zero (bit 15) and denormals-are-zero (bit 6).
inline constexpr std::uint32_t kSseRoundingAndFlushing = 0xe040;

// The caller's MXCSR with the three exceptions masked, rounding to nearest, and subnormals
// computed as they are: for code that computes in double or float (SSE) as well.
constexpr std::uint32_t SseNearest(std::uint32_t mxcsr) {
    return SseMasked(mxcsr) & ~kSseRoundingAndFlushing;
}

// What the plain evaluation finds of the caller's floating-point state, and gives back.
struct CallerFloatingPoint {
    std::uint16_t control;  // x87 control word
    std::uint16_t status;   // x87 status word: its exception flags
    std::uint32_t mxcsr;
    bool changed;  // the plain evaluation runs with another control word or MXCSR
};

// Reads the x87 status word and MXCSR in an asm statement that has `result` as an operand, so
// the compiler must finish computing the result before the flags are read. A long double
// passes in memory, other floating-point values in an SSE register, the rest in a register.
template <class Result>
inline void ReadFlagsAfter(Result &result, std::uint16_t &status, std::uint32_t &mxcsr) {
    if constexpr (std::is_same_v<Result, long double>) {
        asm volatile("fnstsw %1\n\tstmxcsr %2"
                     : "+m"(result), "=m"(status), "=m"(mxcsr)
                     :
                     : "memory");
    } else if constexpr (std::is_floating_point_v<Result>) {
        asm volatile("fnstsw %1\n\tstmxcsr %2"
                     : "+x"(result), "=m"(status), "=m"(mxcsr)
                     :
                     : "memory");
    } else {
        asm volatile("fnstsw %1\n\tstmxcsr %2"
                     : "+r"(result), "=m"(status), "=m"(mxcsr)
                     :
                     : "memory");
    }
}

// Loads `control` and `mxcsr` and hands `result` through the same instruction, so the
// compiler must finish computing (and converting) the result before the caller's setting is
// back.
template <class Result>
inline void LoadControlAfter(Result &result, const std::uint16_t &control,
                             const std::uint32_t &mxcsr) {
    if constexpr (std::is_same_v<Result, long double>) {
        asm volatile("fldcw %1\n\tldmxcsr %2" : "+m"(result) : "m"(control), "m"(mxcsr) : "memory");
    } else if constexpr (std::is_floating_point_v<Result>) {
        asm volatile("fldcw %1\n\tldmxcsr %2" : "+x"(result) : "m"(control), "m"(mxcsr) : "memory");
    } else {
        asm volatile("fldcw %1\n\tldmxcsr %2" : "+r"(result) : "m"(control), "m"(mxcsr) : "memory");
    }
}

// Clears the x87 exception flags `raised`. The status word is written only through the whole
// environment, stored and loaded in one asm statement, so that nothing can change the register
// stack (whose top and tags the environment also holds) in between. fnstenv masks every
// exception until fldenv loads the control word back.
[[gnu::cold]] inline void ClearX87Flags(std::uint16_t raised) {
    std::uint16_t environment[14];  // the 28-byte format: control word at 0, status word at 4
    const std::uint16_t keep = static_cast<std::uint16_t>(~raised);
    asm volatile(
        "fnstenv (%1)\n\t"
        "andw %w2, 4(%1)\n\t"
        "fldenv (%1)"
        : "=m"(environment)
        : "r"(environment), "r"(keep)
        : "memory");
}

// Gives the caller's state back after `result` is computed; the result is an operand of the
// asm statements that read the flags and that load the caller's setting. The three flags come back
// as the caller had them: x87 flags the evaluation raised are cleared before the caller's masks
// return (a flag raised under an unmasked exception would trap at the caller's next x87
// instruction), and MXCSR takes the caller's value with only the other flags the evaluation
// raised added.
template <class Result>
inline void GiveBack(const CallerFloatingPoint &caller, Result &result) {
    std::uint16_t status;
    std::uint32_t mxcsr;
    ReadFlagsAfter(result, status, mxcsr);
    const auto raised = static_cast<std::uint16_t>(status & ~caller.status & kX87Trapping);
    if (raised != 0) [[unlikely]]
        ClearX87Flags(raised);
    const std::uint32_t back = caller.mxcsr | (mxcsr & kSseFlags & ~kSseTrappingFlags);
    if (caller.changed || back != mxcsr) LoadControlAfter(result, caller.control, back);
}

// Reads the caller's state and, where it is not the evaluation's, loads the evaluation's. The
// maps' own evaluations do no SSE arithmetic and keep the caller's MXCSR but for its masks;
// kSseNearest sets round-to-nearest without flushing there too.
template <bool kSseNearest = false>
inline CallerFloatingPoint EnterExtendedNearest() {
    CallerFloatingPoint caller;
    asm volatile("fnstcw %0\n\tfnstsw %1\n\tstmxcsr %2"
                 : "=m"(caller.control), "=m"(caller.status), "=m"(caller.mxcsr)
                 :
                 : "memory");
    const std::uint16_t control = ExtendedNearest(caller.control);
    const std::uint32_t mxcsr = kSseNearest ? SseNearest(caller.mxcsr) : SseMasked(caller.mxcsr);
    caller.changed = control != caller.control || mxcsr != caller.mxcsr;
    if (caller.changed) {
        asm volatile("fldcw %0\n\tldmxcsr %1" : : "m"(control), "m"(mxcsr) : "memory");
    }
    return caller;
}

// Runs evaluate(x, y, z) with round-to-nearest, 64-bit precision, and invalid, divide-by-zero
// and overflow masked in the x87 control word and MXCSR, whatever the calling thread had set,
// and gives the caller's state back before returning (GiveBack). When the caller's setting is
// already the one wanted, nothing is loaded. The inputs are operands of an asm statement after
// the setting is in place (after the branch on whether to load it): no arithmetic on them, not
// even their widening to long double, can be scheduled before, which ordering by `asm
// volatile` alone does not ensure for work in registers. With kSseNearest, MXCSR rounds to
// nearest without flushing as well, for an evaluation that may compute in double or float (a
// kit map's own function).
template <bool kSseNearest = false, class Evaluate>
inline auto InExtendedNearest(Evaluate evaluate, float x, float y, float z) {
    const CallerFloatingPoint caller = EnterExtendedNearest<kSseNearest>();
    asm volatile("" : "+x"(x), "+x"(y), "+x"(z) : : "memory");
    auto result = evaluate(x, y, z);
    GiveBack(caller, result);
    return result;
}

// The same for one long double input, which passes through the asm statement in memory.
template <class Evaluate>
inline auto InExtendedNearest(Evaluate evaluate, long double q) {
    const CallerFloatingPoint caller = EnterExtendedNearest();
    asm volatile("" : "+m"(q) : : "memory");
    auto result = evaluate(q);
    GiveBack(caller, result);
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
