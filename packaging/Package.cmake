# Debian packages from the same build: `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr -DDZ_PACKAGE_BUILD=ON makes dozidadad-maps (the plug-ins, the
# editors, the block library and maphost) and dozidadad-maps-dev (the headers, pkg-config and
# CMake files).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dozidadad-maps)
set(CPACK_PACKAGE_VENDOR "the Dozidadad maps authors")
set(CPACK_PACKAGE_CONTACT "The Dozidadad maps authors <maps@dozidadad.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://dozidadad.invalid/maps")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME dozidadad-maps)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION graphics)
# What no binary shows: the fonts the editors pin, and Qt's Wayland plug-in.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The dynamic linker's cache is refreshed by dpkg's trigger.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"procedural maps of 3-D space as plug-ins, with colour editors
Three plug-ins with one C interface of eight exports each: SWIRLMAP and
CHEQUER colour space with colours kept in a parameter block that other
processes of the same user open by its handle, and RIDGEMAP gives a
direction. TRIPICK and DUOPICK edit a block's colours in a small window.
.
The package also holds the block library for hosts and maphost, a
reference host that renders, checks and edits the plug-ins.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME dozidadad-maps-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "dozidadad-maps (= ${PROJECT_VERSION}-1)")
set(CPACK_COMPONENT_DEV_DESCRIPTION
"development files for the Dozidadad map plug-ins
The C header of the plug-in interface, the header of the block library,
and the pkg-config and CMake files that find them and the plug-in folder,
for hosts that load the Dozidadad map plug-ins.")

include(CPack)
