// libFuzzer target for GETMAPDIRECTION: any point and any floating-point environment of the
// caller, also one that traps on invalid, divide-by-zero and overflow. The first value must be
// one of the twenty (m - 10) / 120 and equal the plain evaluation's, the second +0 and the
// third 1, bit for bit, whatever the environment, and the caller's environment must come back
// unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzz_environment.h"
#include <dozidadad/mapplugin.h>
#include "reference_maps.h"

namespace {

std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

bool OneOfTheTwenty(float first) {
    for (int m = 0; m < 20; ++m) {
        if (Bits(first) == Bits(static_cast<float>(static_cast<long double>(m - 10) / 120.0L)))
            return true;
    }
    return false;
}

void Check(const float *out, float expected_first) {
    if (!OneOfTheTwenty(out[0]) || Bits(out[0]) != Bits(expected_first) ||
        Bits(out[1]) != Bits(0.0f) || Bits(out[2]) != Bits(1.0f))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 13) return 0;
    float point[3];
    std::memcpy(point, data, sizeof point);
    const float expected = reference::RidgeFirst(point[0], point[2]);

    const fuzz::Environment base = fuzz::Current();
    float out[3];
    GETMAPDIRECTION(point[0], point[1], point[2], &out[0], &out[1], &out[2]);
    Check(out, expected);

    const fuzz::Environment asked = fuzz::FromByte(base, data[12]);
    for (const fuzz::Environment &caller : {asked, fuzz::Trapping(asked)}) {
        fuzz::Load(caller);
        GETMAPDIRECTION(point[0], point[1], point[2], &out[0], &out[1], &out[2]);
        fuzz::RequireUnchanged(caller);
        fuzz::Load(base);
        Check(out, expected);
    }
    return 0;
}
