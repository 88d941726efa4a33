# The Debian packages, made with CPack's DEB generator from any build, whatever its
# CMAKE_INSTALL_PREFIX (`cmake --build BUILD --target package`, or `cpack -G DEB` in BUILD).
# They live under /usr:
#   libdozidadad-blocks1    the block library, named after its soname, with symbols and shlibs
#   libdozidadad-host1      the host library, likewise
#   dozidadad-maps          the plug-ins, maphost and the documentation
#   dozidadad-maps-editors  TRIPICK.EXE and DUOPICK.EXE beside the plug-ins, with Qt
#   dozidadad-maps-dev      the headers, the pkg-config and CMake files, the libraries' .so links
# Each package is one install component (packaging/Install.cmake). What only a Debian package
# holds is installed with EXCLUDE_FROM_ALL, so only when CPack installs that component: each
# package's copyright and changelog.Debian.gz, its lintian overrides, the .pc file with the
# packaged prefix, and the binaries stripped as dh_strip strips them.
set(dz_deb_version ${PROJECT_VERSION}-1)
set(dz_deb_prefix /usr)
set(dz_deb ${CMAKE_BINARY_DIR}/packaging/deb)
file(MAKE_DIRECTORY ${dz_deb})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dozidadad-maps)
set(CPACK_PACKAGE_VENDOR "the Dozidadad maps authors")
set(CPACK_PACKAGE_CONTACT "The Dozidadad maps authors <maps@dozidadad.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${dz_deb_prefix})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL libs hostlib maps dev)
if(DZ_BUILD_EDITORS)
    list(APPEND CPACK_COMPONENTS_ALL editors)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/PythonPackages.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# No Homepage field: the maps have no web page.

# libdozidadad-blocks1. CPack would scan it for its dependencies and then call ldconfig from
# generated maintainer scripts; dpkg's ldconfig trigger does that instead, and the dependencies
# are found at cpack time (DebianPackages.cmake) as dpkg-shlibdeps finds them for the others.
set(CPACK_DEBIAN_LIBS_PACKAGE_NAME libdozidadad-blocks1)
set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBS_PACKAGE_SHLIBDEPS OFF)
configure_file(${CMAKE_CURRENT_LIST_DIR}/libdozidadad-blocks1.symbols ${dz_deb}/control/libs/symbols
    COPYONLY)
file(WRITE ${dz_deb}/control/libs/shlibs
    "libdozidadad-blocks ${PROJECT_VERSION_MAJOR} libdozidadad-blocks1 (>= ${PROJECT_VERSION})\n")
file(WRITE ${dz_deb}/control/libs/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBS_PACKAGE_CONTROL_EXTRA
    ${dz_deb}/control/libs/symbols ${dz_deb}/control/libs/shlibs ${dz_deb}/control/libs/triggers)
set(CPACK_COMPONENT_LIBS_DESCRIPTION
"parameter blocks of the Dozidadad map plug-ins (shared library)
The Dozidadad map plug-ins keep their colours in parameter blocks in
shared memory private to the user, each named by a 16-bit handle. This
library lets a host read a block as one snapshot, write one whole update
that readers see all or nothing of, and check whether a handle names a
live block.")

# libdozidadad-host1, made as libdozidadad-blocks1 is; its dependencies, the block library's
# among them, found at cpack time too.
set(CPACK_DEBIAN_HOSTLIB_PACKAGE_NAME libdozidadad-host1)
set(CPACK_DEBIAN_HOSTLIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_HOSTLIB_PACKAGE_SHLIBDEPS OFF)
configure_file(${CMAKE_CURRENT_LIST_DIR}/libdozidadad-host1.symbols
    ${dz_deb}/control/hostlib/symbols COPYONLY)
file(WRITE ${dz_deb}/control/hostlib/shlibs
    "libdozidadad-host ${PROJECT_VERSION_MAJOR} libdozidadad-host1 (>= ${PROJECT_VERSION})\n")
file(WRITE ${dz_deb}/control/hostlib/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_HOSTLIB_PACKAGE_CONTROL_EXTRA ${dz_deb}/control/hostlib/symbols
    ${dz_deb}/control/hostlib/shlibs ${dz_deb}/control/hostlib/triggers)
set(CPACK_COMPONENT_HOSTLIB_DESCRIPTION
"host library of the Dozidadad map plug-ins (shared library)
The host's side of the Dozidadad map plug-ins, written once: find the
plug-ins on the lookup path, open one by name or path with its kind
checked, make and free its parameter blocks, read and write their
colours, evaluate many points in one call exactly as the plug-in gives
them one by one, and start the map's colour editor on a block.")

# dozidadad-maps: its dependencies from dpkg-shlibdeps, the block and host libraries' from their
# symbols files (found in a package root that CPack's dpkg-shlibdeps is pointed at).
set(CPACK_DEBIAN_MAPS_PACKAGE_NAME dozidadad-maps)
set(CPACK_DEBIAN_MAPS_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_MAPS_PACKAGE_SHLIBDEPS ON)
set(dz_shlibs_root ${dz_deb}/shlibs-root)
# One symbols file may describe several libraries: both are in this root's.
file(READ ${CMAKE_CURRENT_LIST_DIR}/libdozidadad-blocks1.symbols dz_blocks_symbols)
file(READ ${CMAKE_CURRENT_LIST_DIR}/libdozidadad-host1.symbols dz_host_symbols)
file(WRITE ${dz_shlibs_root}/DEBIAN/symbols "${dz_blocks_symbols}${dz_host_symbols}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/libdozidadad-blocks1.symbols
    ${CMAKE_CURRENT_LIST_DIR}/libdozidadad-host1.symbols)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${dz_shlibs_root}/${CMAKE_INSTALL_LIBDIR})
if(DZ_BUILD_EDITORS)
    set(CPACK_DEBIAN_MAPS_PACKAGE_RECOMMENDS dozidadad-maps-editors)
endif()
set(CPACK_COMPONENT_MAPS_DESCRIPTION
"procedural maps of 3-D space as plug-ins
Three plug-ins with one C interface of eight exports each. SWIRLMAP and
CHEQUER colour a point of space with one of the colours kept in a
parameter block, which other processes of the same user open by its
handle; RIDGEMAP gives a direction for bump-like shading.
.
The package also holds maphost, a reference host that lists, renders,
checks and edits the plug-ins. The colour editors are in
dozidadad-maps-editors.")

# dozidadad-maps-editors: Qt from dpkg-shlibdeps; what no binary shows are the fonts the
# editors pin and Qt's Wayland plug-in.
set(CPACK_DEBIAN_EDITORS_PACKAGE_NAME dozidadad-maps-editors)
set(CPACK_DEBIAN_EDITORS_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_EDITORS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_EDITORS_PACKAGE_DEPENDS
    "dozidadad-maps (= ${dz_deb_version}), fonts-dejavu-core, qt6-wayland")
set(CPACK_COMPONENT_EDITORS_DESCRIPTION
"colour editors of the Dozidadad map plug-ins
TRIPICK and DUOPICK edit, in a small window with one scroll bar per
colour component, the three colours of a SWIRLMAP and the two colours of
a CHEQUER parameter block. A host starts the editor its plug-in names,
found beside the plug-in, with the block's handle.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME dozidadad-maps-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libdozidadad-blocks1 (= ${dz_deb_version}), libdozidadad-host1 (= ${dz_deb_version}), dozidadad-maps (= ${dz_deb_version})")
set(CPACK_COMPONENT_DEV_DESCRIPTION
"development files for the Dozidadad map plug-ins
The C header of the plug-in interface, the headers of the block and host
libraries, and the pkg-config and CMake files that find them and the
plug-in folder, for hosts that load the Dozidadad map plug-ins.
.
Also the map kit, a static library with its header and a CMake function,
for writing a colour map plug-in of one's own in one source file.")

# At cpack time: the libraries' own dependencies, and the package root above.
file(GENERATE OUTPUT ${dz_deb}/built-files.cmake
    CONTENT "set(CPACK_DZ_BLOCKS_LIBRARY \"$<TARGET_FILE:dozidadad-blocks>\")
set(CPACK_DZ_HOST_LIBRARY \"$<TARGET_FILE:dozidadad-host>\")\n")
set(CPACK_DZ_BUILT_FILES ${dz_deb}/built-files.cmake)
set(CPACK_DZ_SHLIBS_ROOT ${dz_shlibs_root})
set(CPACK_DZ_BLOCKS_SONAME_PATH ${CMAKE_INSTALL_LIBDIR}/libdozidadad-blocks.so.${PROJECT_VERSION_MAJOR})
set(CPACK_DZ_HOST_SONAME_PATH ${CMAKE_INSTALL_LIBDIR}/libdozidadad-host.so.${PROJECT_VERSION_MAJOR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)

# The Debian changelog, compressed as Debian wants it.
add_custom_command(OUTPUT ${dz_deb}/changelog.Debian.gz
    COMMAND ${DZ_GZIP} -9n -c ${CMAKE_CURRENT_LIST_DIR}/changelog
            > ${dz_deb}/changelog.Debian.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog VERBATIM)
add_custom_target(dz_deb_changelog ALL DEPENDS ${dz_deb}/changelog.Debian.gz)

# Each package's /usr/share/doc folder and lintian overrides. dozidadad-maps has its copyright
# from this folder's Install.cmake already.
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} dz_upper)
    set(package ${CPACK_DEBIAN_${dz_upper}_PACKAGE_NAME})
    install(FILES ${dz_deb}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
        COMPONENT ${component} EXCLUDE_FROM_ALL)
    if(NOT component STREQUAL "maps")
        install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} RENAME copyright
            COMPONENT ${component} EXCLUDE_FROM_ALL)
    endif()
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/lintian/${package})
        install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian/${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            COMPONENT ${component} EXCLUDE_FROM_ALL)
    endif()
endforeach()

# The packaged .pc files name the packaged prefix.
set(DZ_PC_PREFIX ${dz_deb_prefix})
foreach(dz_pc dozidadad-maps dozidadad-host dozidadad-mapkit)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${dz_pc}.pc.in ${dz_deb}/${dz_pc}.pc @ONLY)
    install(FILES ${dz_deb}/${dz_pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev EXCLUDE_FROM_ALL)
endforeach()

# dz_deb_binaries(<component> <file>...): the component's binaries, relative to the prefix,
# lose the .comment and .note sections as dh_strip removes them (CPACK_STRIP_FILES has stripped
# their symbols), and any run-path: the block library is on the system's path.
function(dz_deb_binaries component)
    install(CODE "foreach(file ${ARGN})
    set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\${file}\" COMMAND_ERROR_IS_FATAL ANY)
    file(RPATH_REMOVE FILE \"\${file}\")
endforeach()" COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
dz_deb_binaries(libs ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:dozidadad-blocks>)
dz_deb_binaries(hostlib ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:dozidadad-host>)
set(dz_plugin_files)
foreach(map IN LISTS dz_maps)
    list(APPEND dz_plugin_files ${DZ_PLUGIN_INSTALL_DIR}/$<TARGET_FILE_NAME:${map}>)
endforeach()
dz_deb_binaries(maps ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:maphost> ${dz_plugin_files})
# The map kit's archive, as dh_strip strips a static library: no debugging symbols, .comment or
# .note, and deterministic.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
    --remove-section=.note --enable-deterministic-archives
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:dozidadad-mapkit>\"
    COMMAND_ERROR_IS_FATAL ANY)" COMPONENT dev EXCLUDE_FROM_ALL)
if(DZ_BUILD_EDITORS)
    dz_deb_binaries(editors ${DZ_PLUGIN_INSTALL_DIR}/$<TARGET_FILE_NAME:TRIPICK>
        ${DZ_PLUGIN_INSTALL_DIR}/$<TARGET_FILE_NAME:DUOPICK>)
endif()

include(CPack)
