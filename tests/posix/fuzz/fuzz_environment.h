// The floating-point environment a fuzz input asks for: any x87 rounding and precision, any
// SSE rounding, flush-to-zero and denormals-are-zero, and each also with invalid,
// divide-by-zero and overflow unmasked, as a debugging host has them. The maps must not
// notice it, must not trap, and must give it back unchanged with none of those three flags
// raised.
#ifndef DOZIDADAD_TESTS_FUZZ_ENVIRONMENT_H
#define DOZIDADAD_TESTS_FUZZ_ENVIRONMENT_H

#include <cstdint>
#include <cstdlib>

namespace fuzz {

struct Environment {
    std::uint16_t x87;
    std::uint32_t mxcsr;
};

inline Environment Current() {
    Environment env;
    asm volatile("fnstcw %0" : "=m"(env.x87));
    asm volatile("stmxcsr %0" : "=m"(env.mxcsr));
    return env;
}

// Loads `env` with every exception flag clear, in the x87 status word and in MXCSR: a flag
// left raised under an unmasked exception would trap at the next x87 instruction.
inline void Load(const Environment &env) {
    const std::uint32_t mxcsr = env.mxcsr & ~0x3fu;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(env.x87));
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

// The same environment with invalid, divide-by-zero and overflow unmasked (bits 0, 2 and 3 of
// the x87 control word, bits 7, 9 and 10 of MXCSR).
inline Environment Trapping(const Environment &env) {
    return {static_cast<std::uint16_t>(env.x87 & ~0x0du), env.mxcsr & ~0x0680u};
}

// Bits 0-1 x87 rounding, 2-3 x87 precision, 4-5 SSE rounding, 6 FTZ, 7 DAZ.
inline Environment FromByte(const Environment &base, std::uint8_t b) {
    Environment env = base;
    env.x87 =
        static_cast<std::uint16_t>((base.x87 & ~0x0f00u) | (b & 3u) << 10 | (b >> 2 & 3u) << 8);
    env.mxcsr = (base.mxcsr & ~0xe040u) | (b >> 4 & 3u) << 13 | (b & 0x40u ? 0x8000u : 0) |
                (b & 0x80u ? 0x0040u : 0);
    return env;
}

// The caller's setting must come back, loaded by Load. Of the sticky exception flags only
// inexact, underflow and denormal may have risen; invalid, divide-by-zero and overflow must
// be clear in the x87 status word and in MXCSR.
inline void RequireUnchanged(const Environment &was) {
    const Environment now = Current();
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status));
    constexpr std::uint32_t kMayRise = 0x32;
    if (now.x87 != was.x87 || (now.mxcsr & ~kMayRise) != (was.mxcsr & ~0x3fu) ||
        (status & 0x0d) != 0)
        std::abort();
}

}  // namespace fuzz

#endif  // DOZIDADAD_TESTS_FUZZ_ENVIRONMENT_H
