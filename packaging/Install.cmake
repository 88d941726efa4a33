# What `cmake --install` puts where (GNUInstallDirs), and the pkg-config and CMake packages.
# Tests and benchmarks have no install rules: they are never installed.
include(CMakePackageConfigHelpers)

set(DZ_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/dozidadad)
set(DZ_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/dozidadad-maps)

install(FILES maps/mapplugin.h platform/blocks/blocks.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dozidadad COMPONENT dev)

# The plug-ins and the editors share one folder: a host finds an editor next to its plug-in.
install(TARGETS SWIRLMAP CHEQUER RIDGEMAP
    LIBRARY DESTINATION ${DZ_PLUGIN_INSTALL_DIR} COMPONENT runtime)
if(DZ_BUILD_EDITORS)
    install(TARGETS TRIPICK DUOPICK RUNTIME DESTINATION ${DZ_PLUGIN_INSTALL_DIR} COMPONENT runtime)
endif()

install(TARGETS dozidadad-blocks EXPORT DozidadadMapsTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS maphost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# The man page and the changelog are installed compressed, as Debian wants them.
find_program(DZ_GZIP gzip REQUIRED)
set(dz_packaged ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${dz_packaged})
foreach(source maphost.1 changelog)
    add_custom_command(OUTPUT ${dz_packaged}/${source}.gz
        COMMAND ${DZ_GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${source}
                > ${dz_packaged}/${source}.gz
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${source} VERBATIM)
endforeach()
add_custom_target(dz_packaged_files ALL DEPENDS ${dz_packaged}/maphost.1.gz ${dz_packaged}/changelog.gz)
install(FILES ${dz_packaged}/maphost.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)

install(FILES README.md DESTINATION ${DZ_DOC_INSTALL_DIR} COMPONENT runtime)
install(DIRECTORY docs/ DESTINATION ${DZ_DOC_INSTALL_DIR}/docs COMPONENT runtime)
install(FILES LICENSE DESTINATION ${DZ_DOC_INSTALL_DIR} RENAME copyright COMPONENT runtime)
install(FILES ${dz_packaged}/changelog.gz DESTINATION ${DZ_DOC_INSTALL_DIR}
    RENAME changelog.Debian.gz COMPONENT runtime)
# The -dev package keeps its own copy of the copyright and changelog, as Debian wants.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dozidadad-maps-dev
    RENAME copyright COMPONENT dev)
install(FILES ${dz_packaged}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dozidadad-maps-dev
    RENAME changelog.Debian.gz COMPONENT dev)

# The header-only target for the plug-in interface, for find_package users.
add_library(dz_mapplugin_header INTERFACE)
set_target_properties(dz_mapplugin_header PROPERTIES EXPORT_NAME mapplugin)
target_include_directories(dz_mapplugin_header INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(dozidadad-blocks PROPERTIES EXPORT_NAME blocks)
install(TARGETS dz_mapplugin_header EXPORT DozidadadMapsTargets COMPONENT dev)

set(dz_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/DozidadadMaps)
install(EXPORT DozidadadMapsTargets NAMESPACE DozidadadMaps:: DESTINATION ${dz_cmake_dir}
    COMPONENT dev)
configure_package_config_file(packaging/DozidadadMapsConfig.cmake.in
    ${dz_packaged}/DozidadadMapsConfig.cmake INSTALL_DESTINATION ${dz_cmake_dir}
    PATH_VARS DZ_PLUGIN_INSTALL_DIR)
write_basic_package_version_file(${dz_packaged}/DozidadadMapsConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${dz_packaged}/DozidadadMapsConfig.cmake ${dz_packaged}/DozidadadMapsConfigVersion.cmake
    DESTINATION ${dz_cmake_dir} COMPONENT dev)

# pkg-config: relative to the .pc file's own folder, so a moved prefix still works; a package
# build gives the absolute prefix.
if(DZ_PACKAGE_BUILD)
    set(DZ_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
    file(RELATIVE_PATH dz_pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    string(REGEX REPLACE "/$" "" dz_pc_up "${dz_pc_up}")
    set(DZ_PC_PREFIX "\${pcfiledir}/${dz_pc_up}")
endif()
configure_file(packaging/dozidadad-maps.pc.in ${dz_packaged}/dozidadad-maps.pc @ONLY)
install(FILES ${dz_packaged}/dozidadad-maps.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT dev)
