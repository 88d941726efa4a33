// A kit direction map: kLibrary for export_frame.cpp (RIDGEMAP's constants: "BML1", no block, no
// editor) and GETMAPDIRECTION, which runs the author's dz_mapkit_direction_map
// (<dozidadad/mapkit.h>) under InExtendedNearest. The archive holds this file beside
// kit_colour_map.cpp; a plug-in takes one of the two, and with it one kind's exports.
#include <dozidadad/mapkit.h>

#include <cstring>

#include "colour_point.h"
#include "extended_math.h"
#include "map_library.h"

namespace dz::maps {

const LibraryTraits kLibrary = {"BML1", "", 0, nullptr};

}  // namespace dz::maps

extern "C" void MAPPLUGIN_CALL GETMAPDIRECTION(float x, float y, float z, float *first,
                                               float *second, float *third) {
    using namespace dz::maps;
    float direction[3] = {DZ_MAPKIT_FLAT_FIRST, DZ_MAPKIT_FLAT_SECOND, DZ_MAPKIT_FLAT_THIRD};
    // The author's function writes `direction` in memory, which the asm statements that give the
    // caller's modes back clobber: its stores are done before the modes return. What the lambda
    // returns only carries that order.
    InExtendedNearest<true>(
        [&direction](float px, float py, float pz) {
            if (ClassifyExtended(px, py, pz).kind == PointClass::kUnclassifiable) return 0;
            dz_mapkit_direction_map.direction(px, py, pz, direction);
            return 1;
        },
        x, y, z);
    // Copied as bits, under the caller's modes: no floating-point instruction touches them (an
    // x87 load of a signalling NaN would raise invalid).
    std::memcpy(first, &direction[0], sizeof(float));
    std::memcpy(second, &direction[1], sizeof(float));
    std::memcpy(third, &direction[2], sizeof(float));
}

// What DZ_MAPKIT_DIRECTION_MAP names, so that the linker takes this file from the library, and
// with it the exports it names here.
extern "C" const char dz_mapkit_direction_frame = 0;
namespace {
[[gnu::used]] const void *const kDirectionMapExports[] = {
    reinterpret_cast<const void *>(&LIBVERSION),
    reinterpret_cast<const void *>(&INITPARAMETER),
    reinterpret_cast<const void *>(&GETMAPDIRECTION),
    reinterpret_cast<const void *>(&SETSIZE),
    reinterpret_cast<const void *>(&GETSIZE),
    reinterpret_cast<const void *>(&DONELIBRARY),
    reinterpret_cast<const void *>(&GETDIALOGNAME),
    reinterpret_cast<const void *>(&WEP),
};
}  // namespace
