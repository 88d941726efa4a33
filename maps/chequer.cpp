// CHEQUER: two colours in a checkerboard of 18-degree latitude and longitude cells.
//
// Latitude cell t = round(atan(y / ρ) / π × 10) + 5 and longitude cell
// e = round(atan(z / x) / π × 10) + 5 (10 near the plane x = 0), both 0 .. 10. Cells whose
// indices are both odd or both even take colour 1, the others colour 2. At the diagonals the
// scaled angle is exactly ±2.5 (atanl(±1) is exactly ±π/4 of the stored π), and ties go to the
// even neighbour, so t or e is 7 or 3.
#include "angle_index.h"
#include "colour_point.h"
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

// Built when the library is loaded, from this machine's atanl: the latitude from y² / ρ², the
// longitude from z / x.
const AngleIndexTable kCellsBySquare(kCellScale, AngleIndexTable::Measure::kSquare);
const AngleIndexTable kCells(kCellScale, AngleIndexTable::Measure::kQuotient);

// The parity sign of a cell, +1 for odd cells; the remainder takes the sign of the cell.
constexpr int ParitySign(std::int8_t cell) {
    return cell % 2 == 1 ? 1 : -1;
}

// The angles lie within ±π/2, so both cells fit easily in 8 bits.
ColourPick CellColour(int t, int e) {
    return ParitySign(static_cast<std::int8_t>(t)) * ParitySign(static_cast<std::int8_t>(e)) > 0
               ? ColourPick::kColour1
               : ColourPick::kColour2;
}

// The map as it is defined, one extended-precision step after another. Inside
// InExtendedNearest.
ColourPick PlainPick(float x, float y, float z) {
    const ClassifiedPoint p = ClassifyExtended(x, y, z);
    if (p.kind != PointClass::kOnMap) return ColourPick::kGrey;
    const int t = AngleIndex(static_cast<long double>(y) / p.rho, kCellScale) + kCellOffset;
    const int e = NearPlaneX0(x)
                      ? kLongitudeNearPlane
                      : AngleIndex(static_cast<long double>(z) / x, kCellScale) + kCellOffset;
    return CellColour(t, e);
}

// The same decisions in double precision with the step table, or nothing where a guard cannot
// vouch for one of them (the diagonals' exact halves among them: they sit at a step).
std::optional<ColourPick> FastPick(float x, float y, float z) {
    const std::optional<FastAngles> a = DecideFast(x, y, z, kCellsBySquare, kCells);
    if (!a) return std::nullopt;
    if (a->kind != PointClass::kOnMap) return ColourPick::kGrey;
    return CellColour(a->latitude + kCellOffset,
                      a->near_plane ? kLongitudeNearPlane : a->longitude + kCellOffset);
}

}  // namespace

const LibraryTraits kLibrary = {"CML1", "DUOPICK.EXE", sizeof kDefaults, kDefaults};

ColourPick PickColour(float x, float y, float z) {
    if (const std::optional<ColourPick> fast = FastPick(x, y, z)) return *fast;
    return PlainInExtendedNearest<PlainPick>(x, y, z);
}

}  // namespace dz::maps
