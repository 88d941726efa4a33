// The three maps written out the plain way, one extended-precision statement per step, with
// no shared helpers: what the plug-ins must agree with bit for bit.
#ifndef DOZIDADAD_TESTS_REFERENCE_MAPS_H
#define DOZIDADAD_TESTS_REFERENCE_MAPS_H

#include <cmath>

namespace reference {

inline const long double kPi = 4.0L * atanl(1.0L);

struct Classified {
    bool grey;
    float rho;
};

inline Classified Classify(float x, float y, float z) {
    const long double r_wide =
        sqrtl(((long double)x * x + (long double)y * y) + (long double)z * z);
    if (!(r_wide < 0x1.ffffffp+127L)) return {true, 0};
    const float r = (float)r_wide;
    if (r < 1e-10L) return {true, 0};
    const float rho = (float)sqrtl((long double)x * x + (long double)z * z);
    if (rho < 1e-5L) return {true, 0};
    return {false, rho};
}

// Index of the block colour, -1 for grey.
inline int Swirl(float x, float y, float z) {
    const Classified c = Classify(x, y, z);
    if (c.grey) return -1;
    const long t1 = lrintl(atanl(y / (long double)c.rho) / kPi * 100.0f) + 50;
    const long t2 = fabsl(x) < 1e-5L ? 20 : lrintl(atanl(z / (long double)x) / kPi * 200.0f) + 100;
    const long k = (t1 + t2) % 30;
    return k < 10 ? 0 : k < 20 ? 1 : 2;
}

inline int Chequer(float x, float y, float z) {
    const Classified c = Classify(x, y, z);
    if (c.grey) return -1;
    const long t = lrintl(atanl(y / (long double)c.rho) / kPi * 10.0f) + 5;
    const long e = fabsl(x) < 1e-5L ? 10 : lrintl(atanl(z / (long double)x) / kPi * 10.0f) + 5;
    return (t % 2 == 1) == (e % 2 == 1) ? 0 : 1;
}

inline float RidgeFirst(float x, float z) {
    long t = 300;
    if (fabsl(x) > 1e-10L) {
        const long double scaled = atanl(z / (long double)x) / kPi * 200.0f;
        if (!std::isnan(scaled)) t = lrintl(scaled) + 200;
    }
    return (float)((long double)(t % 20 - 10) / 120.0f);
}

}  // namespace reference

#endif  // DOZIDADAD_TESTS_REFERENCE_MAPS_H
