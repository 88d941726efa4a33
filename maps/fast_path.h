// The thresholds as the fast path compares them, and why its double-precision (SSE) steps give
// what the extended-precision evaluation gives. docs/fast-path.md gives the argument.
//
// None of the steps depends on the caller's MXCSR: products of floats are exact in double; every
// other operation (sum, quotient) is off by less than one ulp in any rounding mode, and the
// margins are far wider; nothing is rounded to float. Denormals-are-zero reads a subnormal
// coordinate as 0, which changes its square by less than 2^-297: no decision can see that
// (docs/fast-path.md). Every double formed from floats is normal, so flush-to-zero never acts.
// No operation is invalid, divides by zero or overflows: only the inexact flag can rise.
#ifndef DOZIDADAD_MAPS_FAST_PATH_H
#define DOZIDADAD_MAPS_FAST_PATH_H

namespace dz::maps::fast {

// The thresholds as float comparisons: for a float v >= 0, v < 1e-5 (exactly, in extended
// precision) holds just when v < 1.00000007e-5f, the next float above 1e-5; likewise
// v < 1e-10 just when v < 1.00000001e-10f, and v > 1e-10 just when v >= 1.00000001e-10f.
inline constexpr float kAxisFloat = 0x1.4f8b5ap-17f;
inline constexpr float kOriginFloat = 0x1.b7cdfep-34f;
static_assert(kAxisFloat > 1e-5L && 0x1.4f8b58p-17f < 1e-5L);
static_assert(kOriginFloat > 1e-10L && 0x1.b7cdfcp-34f < 1e-10L);

}  // namespace dz::maps::fast

#endif  // DOZIDADAD_MAPS_FAST_PATH_H
