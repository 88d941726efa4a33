// CHEQUER: two colours in a checkerboard of 18-degree latitude and longitude cells.
//
// Latitude cell t = round(atan(y / ρ) / π × 10) + 5 and longitude cell
// e = round(atan(z / x) / π × 10) + 5 (10 near the plane x = 0), both 0 .. 10. Cells whose
// indices are both odd or both even take colour 1, the others colour 2. At the diagonals the
// scaled angle is exactly ±2.5, and ties go to the even neighbour, so t or e is 7 or 3.
#include "extended_math.h"
#include "map_library.h"

namespace dz::maps {
namespace {

constexpr float kDefaults[6] = {
    1.0f, 1.0f, 1.0f,  // white
    0.0f, 0.0f, 0.0f,  // black
};

constexpr float kCellScale = 10.0f;
constexpr int kCellOffset = 5;
constexpr int kLongitudeNearPlane = 10;

// The parity sign of a cell, +1 for odd cells; the remainder takes the sign of the cell.
constexpr int ParitySign(std::int8_t cell) {
    return cell % 2 == 1 ? 1 : -1;
}

}  // namespace

const LibraryTraits kLibrary = {"CML1", "DUOPICK.EXE", sizeof kDefaults, kDefaults};

int PickColour(float x, float y, float z) {
    const float rho = ColourMapAxisDistance(x, y, z);
    if (rho < 0.0f) return kGrey;
    // The angles lie within ±π/2, so both cells fit easily in 8 bits.
    const std::int8_t t =
        static_cast<std::int8_t>(RoundHalfEven(LatitudeTurns(y, rho) * kCellScale) + kCellOffset);
    const std::int8_t e = NearPlaneX0(x)
                              ? std::int8_t{kLongitudeNearPlane}
                              : static_cast<std::int8_t>(
                                    RoundHalfEven(LongitudeTurns(x, z) * kCellScale) + kCellOffset);
    return ParitySign(t) * ParitySign(e) > 0 ? 0 : 1;
}

}  // namespace dz::maps
