// The export frame: what each plug-in source supplies and the frame turns into the exports.
#ifndef DOZIDADAD_MAPS_MAP_LIBRARY_H
#define DOZIDADAD_MAPS_MAP_LIBRARY_H

#include <cstdint>

namespace dz::maps {

// The per-library constants. The texts are string literals: they keep their addresses for as
// long as the library is loaded.
struct LibraryTraits {
    const char *kind_tag;     // "CML1" or "BML1"
    const char *dialog_name;  // the editor's file name, or "" for none
    std::uint16_t block_bytes;
    const float *defaults;  // block_bytes / 4 values
};

extern const LibraryTraits kLibrary;

// What a colour map answers for a point: one of the block's colours, or grey. kUndecided is only
// FastPick's answer, where the plain evaluation has to decide. A colour's value is where it
// starts in the block (three floats a colour), so that the read needs no multiplication.
enum class ColourPick : std::int8_t {
    kColour1 = 0,
    kColour2 = 12,
    kColour3 = 24,
    kGrey = 36,
    kUndecided = 48,
};

// Colour n (0, 1, 2) of the block.
constexpr ColourPick ColourNumber(int n) {
    return static_cast<ColourPick>(n * static_cast<int>(ColourPick::kColour2));
}

// Colour maps: the pick for the point in double precision with the step tables, exactly the
// plain evaluation's wherever it gives one, or kUndecided where a guard cannot vouch for it.
// Whatever floating-point environment the calling thread has set (docs/fast-path.md).
ColourPick FastPick(float x, float y, float z);

// Colour maps: the pick for the point as the plain extended-precision evaluation makes it,
// whatever floating-point environment the calling thread has set; for what FastPick leaves.
ColourPick PlainPickInExtended(float x, float y, float z);

}  // namespace dz::maps

#endif  // DOZIDADAD_MAPS_MAP_LIBRARY_H
