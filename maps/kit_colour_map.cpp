// A kit map's side of the export frame: kLibrary, FastPick and PlainPickInExtended made from the author's
// dz_mapkit_colour_map (<dozidadad/mapkit.h>), for export_frame.cpp and colour_frame.cpp,
// which the kit's library holds as every plug-in of the pack does.
#include <dozidadad/mapkit.h>

#include <algorithm>

#include "colour_point.h"
#include "extended_math.h"
#include "map_library.h"

namespace dz::maps {
namespace {

constexpr std::uint16_t kColourBytes = 3 * sizeof(float);

std::uint16_t BlockBytes() {
    const unsigned colours =
        std::min(dz_mapkit_colour_map.colours, unsigned{DZ_MAPKIT_MAX_COLOURS});
    return static_cast<std::uint16_t>(colours * kColourBytes);
}

// The author's pick, or grey where the kit answers for the point. Inside InExtendedNearest.
int KitPick(float x, float y, float z) {
    const ClassifiedPoint p = ClassifyExtended(x, y, z);
    if (p.kind == PointClass::kUnclassifiable) return DZ_MAPKIT_GREY;
    if (p.kind != PointClass::kOnMap &&
        (dz_mapkit_colour_map.flags & DZ_MAPKIT_GREY_ORIGIN_AND_AXIS) != 0)
        return DZ_MAPKIT_GREY;
    return dz_mapkit_colour_map.pick(x, y, z);
}

}  // namespace

const LibraryTraits kLibrary = {"CML1", dz_mapkit_colour_map.editor, BlockBytes(),
                                dz_mapkit_colour_map.defaults};

// A kit map has no fast path of its own: every point goes to the author's function.
ColourPick FastPick(float, float, float) {
    return ColourPick::kUndecided;
}

ColourPick PlainPickInExtended(float x, float y, float z) {
    const int pick = InExtendedNearest<true>(KitPick, x, y, z);
    if (pick < 0 || pick * kColourBytes >= kLibrary.block_bytes) return ColourPick::kGrey;
    return ColourNumber(pick);
}

}  // namespace dz::maps

// What DZ_MAPKIT_COLOUR_MAP names, so that the linker takes this file from the library, and
// with it the exports it names here.
extern "C" const char dz_mapkit_colour_frame = 0;
namespace {
[[gnu::used]] const void *const kColourMapExports[] = {
    reinterpret_cast<const void *>(&LIBVERSION),    reinterpret_cast<const void *>(&INITPARAMETER),
    reinterpret_cast<const void *>(&GETMAPCOLOR),   reinterpret_cast<const void *>(&SETSIZE),
    reinterpret_cast<const void *>(&GETSIZE),       reinterpret_cast<const void *>(&DONELIBRARY),
    reinterpret_cast<const void *>(&GETDIALOGNAME), reinterpret_cast<const void *>(&WEP),
};
}  // namespace
