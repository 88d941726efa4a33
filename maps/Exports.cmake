# The export table of the three plug-ins: name and ordinal. ELF has no ordinals: each library's
# version script (Linux) and module-definition file (Windows, with the ordinals) are written
# from it by dozidadad_add_map (cmake/DozidadadAddMap.cmake), which the SDK installs for map
# authors.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/DozidadadAddMap.cmake)
set(DZ_EXPORTS_SWIRLMAP ${DOZIDADAD_COLOUR_MAP_ORDINALS})
set(DZ_EXPORTS_CHEQUER ${DOZIDADAD_COLOUR_MAP_ORDINALS})
set(DZ_EXPORTS_RIDGEMAP ${DOZIDADAD_DIRECTION_MAP_ORDINALS})
