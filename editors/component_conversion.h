// Converting between block values (floats, nominally 0 .. 1) and the 0 .. 255 components the
// editor shows.
#ifndef DOZIDADAD_EDITORS_COMPONENT_CONVERSION_H
#define DOZIDADAD_EDITORS_COMPONENT_CONVERSION_H

#include <cmath>
#include <cstdint>

namespace dz::editors {

// v = round(p × 255), ties to even. A value outside the components' range, or NaN, is clamped
// (NaN to 0) so that any block can be shown.
inline std::uint8_t ComponentFromValue(float value) {
    // The product of a float and 255 is exact in extended precision; lrint rounds ties to even.
    const long double scaled = static_cast<long double>(value) * 255.0f;
    if (!(scaled > 0.0L)) return 0;  // also NaN
    if (scaled >= 255.0L) return 255;
    return static_cast<std::uint8_t>(std::lrint(scaled));
}

// p = v / 255 rounded to the nearest float; ComponentFromValue gives v back.
inline float ValueFromComponent(std::uint8_t component) {
    return static_cast<float>(component) / 255.0f;
}

}  // namespace dz::editors

#endif  // DOZIDADAD_EDITORS_COMPONENT_CONVERSION_H
