// The floating-point environment a fuzz input asks for: any x87 rounding and precision, any
// SSE rounding, flush-to-zero and denormals-are-zero. The maps must not notice it, and must
// give it back unchanged.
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

inline void Load(const Environment &env) {
    asm volatile("fldcw %0" : : "m"(env.x87));
    asm volatile("ldmxcsr %0" : : "m"(env.mxcsr));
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

// The caller's setting must come back; the sticky exception flags may have risen.
inline void RequireUnchanged(const Environment &was) {
    const Environment now = Current();
    if (now.x87 != was.x87 || (now.mxcsr & ~0x3fu) != (was.mxcsr & ~0x3fu)) std::abort();
}

}  // namespace fuzz

#endif  // DOZIDADAD_TESTS_FUZZ_ENVIRONMENT_H
