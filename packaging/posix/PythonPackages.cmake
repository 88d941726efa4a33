# The Debian packages of the Python package and the Blender add-on, included by Package.cmake:
#   python3-dozidadad         the package dozidadad in /usr/lib/python3/dist-packages; it loads
#                             libdozidadad-host by its soname, from libdozidadad-host1;
#   blender-addon-dozidadad   the add-on in /usr/share/blender/scripts/addons, where Debian's
#                             Blender finds system add-ons. A package of its own, so that the
#                             Python package needs no Blender (about 90 MB with its libraries)
#                             and Blender's folder is not written where Blender is not wanted.
# Both are pure Python: architecture all, no shared-library dependencies to scan.
list(APPEND CPACK_COMPONENTS_ALL python blender)

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-dozidadad)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3:any, python3-numpy, libdozidadad-host1 (>= ${PROJECT_VERSION}), dozidadad-maps (>= ${PROJECT_VERSION})")
# Its modules byte-compiled when installed and the compiled files removed first when removed.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/python3-dozidadad/postinst ${CMAKE_CURRENT_LIST_DIR}/python3-dozidadad/prerm)
if(DZ_BUILD_EDITORS)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS dozidadad-maps-editors)
endif()
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
"Python 3 interface to the Dozidadad map plug-ins
The module dozidadad finds the Dozidadad map plug-ins, loads them,
makes and edits their parameter blocks and evaluates a map on many points
at once, with NumPy arrays in and out. It also draws a map's picture as
maphost renders it.")

set(CPACK_DEBIAN_BLENDER_PACKAGE_NAME blender-addon-dozidadad)
set(CPACK_DEBIAN_BLENDER_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_BLENDER_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_BLENDER_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_BLENDER_PACKAGE_DEPENDS "blender, python3-dozidadad (= ${dz_deb_version})")
set(CPACK_COMPONENT_BLENDER_DESCRIPTION
"Blender add-on painting the Dozidadad maps onto meshes
The add-on paints a Dozidadad map onto a mesh as a colour attribute
named after the map, ready for a material's Attribute node, and edits a
colour map's colours in the map's own editor; the colours are kept in
the .blend file.")
