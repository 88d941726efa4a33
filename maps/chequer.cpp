// CHEQUER: two colours in a checkerboard of 18-degree latitude and longitude cells.
//
// Latitude cell t = round(atan(y / ρ) / π × 10) + 5 and longitude cell
// e = round(atan(z / x) / π × 10) + 5 (10 near the plane x = 0), both 0 .. 10. Cells whose
// indices are both odd or both even take colour 1, the others colour 2. At the diagonals the
// scaled angle is exactly ±2.5 (atanl(±1) is exactly ±π/4 of the stored π), and ties go to the
// even neighbour, so t or e is 7 or 3.
#include <array>
#include <vector>

#include "angle_index.h"
#include "colour_point.h"
#include "extended_math.h"
#include "fast_path.h"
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
const AngleIndexTable kLatitudeCells(kCellScale, kCellOffset, AngleIndexTable::Measure::kSquare);
const AngleIndexTable kLongitudeCells(kCellScale, kCellOffset, AngleIndexTable::Measure::kQuotient);

// The parity sign of a cell, +1 for odd cells; the remainder takes the sign of the cell.
constexpr int ParitySign(std::int8_t cell) {
    return cell % 2 == 1 ? 1 : -1;
}

// The angles lie within ±π/2, so both cells fit easily in 8 bits.
constexpr ColourPick CellColour(int t, int e) {
    return ParitySign(static_cast<std::int8_t>(t)) * ParitySign(static_cast<std::int8_t>(e)) > 0
               ? ColourPick::kColour1
               : ColourPick::kColour2;
}

// For the fast path, each cell's share of the colour: the colour of the cell with the other
// index 0, as its offset in the block (0 or 12). The colour of a pair of cells is the two shares
// exclusive-or'ed, which every pair is checked for below: neighbouring cells alternate, so a
// branch on the parities would be a coin toss for the processor, and a table of pairs would be
// one more load after both lookups.
constexpr std::uint32_t LatitudeShare(int t) {
    return static_cast<std::uint32_t>(CellColour(t, 0));
}
constexpr std::uint32_t LongitudeShare(int e) {
    return static_cast<std::uint32_t>(CellColour(0, e));
}
constexpr int kCellCount = 11;  // 0 .. 10
static_assert([] {
    for (int t = 0; t < kCellCount; ++t) {
        for (int e = 0; e < kCellCount; ++e) {
            if (static_cast<ColourPick>(LatitudeShare(t) ^ LongitudeShare(e)) != CellColour(t, e))
                return false;
        }
    }
    return true;
}());

// Each table's lookup answers the share itself (made at load from the indices). No share is
// kUndecidedShare.
constexpr std::uint32_t kUndecidedShare = 0xffffffff;
const std::vector<std::uint32_t> kLatitudeShares =
    kLatitudeCells.ValuesBySlot<std::uint32_t>(LatitudeShare);
const std::vector<std::uint32_t> kLongitudeShares =
    kLongitudeCells.ValuesBySlot<std::uint32_t>(LongitudeShare);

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

}  // namespace

// The same decisions in double precision with the step table, or nothing where a guard cannot
// vouch for one of them (the diagonals' exact halves among them: they sit at a step): then
// kUndecided.
ColourPick FastPick(float x, float y, float z) {
    const SquaredPoint p = ClassifyFast(x, y, z);
    if (p.kind != FastClass::kOnMap) [[unlikely]]
        return p.kind == FastClass::kAxis ? ColourPick::kGrey : ColourPick::kUndecided;
    const std::uint32_t t = kLatitudeCells.LookupOr(p.yy / p.squares, std::signbit(y),
                                                    kLatitudeShares.data(), kUndecidedShare);
    if (t == kUndecidedShare) [[unlikely]]
        return ColourPick::kUndecided;
    if (NearPlaneFast(x)) [[unlikely]]
        return static_cast<ColourPick>(t ^ LongitudeShare(kLongitudeNearPlane));
    // The quotient of the coordinates widened once, for the squares; the divisor away from 0.
    double wide_x = p.x, wide_z = p.z;
    fast::Guarded(wide_x, wide_z);
    const double along = wide_z / wide_x;
    const std::uint32_t e = kLongitudeCells.LookupOr(fast::Magnitude(along), std::signbit(along),
                                                     kLongitudeShares.data(), kUndecidedShare);
    if (e == kUndecidedShare) [[unlikely]]
        return ColourPick::kUndecided;
    return static_cast<ColourPick>(t ^ e);
}

const LibraryTraits kLibrary = {"CML1", "DUOPICK.EXE", sizeof kDefaults, kDefaults};

ColourPick PlainPickInExtended(float x, float y, float z) {
    return PlainInExtendedNearest<PlainPick>(x, y, z);
}

}  // namespace dz::maps
