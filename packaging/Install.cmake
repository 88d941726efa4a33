# What `cmake --install` puts where (GNUInstallDirs), and the pkg-config and CMake packages.
# Tests and benchmarks have no install rules: they are never installed.
#
# The components are the Debian packages' contents (packaging/Package.cmake): libs (the block
# library), maps (the plug-ins, maphost and the documentation), editors and dev (headers,
# pkg-config and CMake files). A plain `cmake --install` installs all of them and the generic
# pkg-config file, and nothing that only a Debian package needs.
include(CMakePackageConfigHelpers)

set(DZ_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/dozidadad)
set(DZ_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/dozidadad-maps)

# The plug-ins and the editors share one folder: a host finds an editor next to its plug-in.
install(TARGETS SWIRLMAP CHEQUER RIDGEMAP
    LIBRARY DESTINATION ${DZ_PLUGIN_INSTALL_DIR} COMPONENT maps)
if(DZ_BUILD_EDITORS)
    install(TARGETS TRIPICK DUOPICK RUNTIME DESTINATION ${DZ_PLUGIN_INSTALL_DIR} COMPONENT editors)
endif()

install(TARGETS dozidadad-blocks EXPORT DozidadadMapsTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev
    FILE_SET HEADERS COMPONENT dev)
install(TARGETS maphost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT maps)

# The man page is installed compressed.
find_program(DZ_GZIP gzip REQUIRED)
set(dz_packaged ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${dz_packaged})
add_custom_command(OUTPUT ${dz_packaged}/maphost.1.gz
    COMMAND ${DZ_GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/maphost.1
            > ${dz_packaged}/maphost.1.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/maphost.1 VERBATIM)
add_custom_target(dz_man_page ALL DEPENDS ${dz_packaged}/maphost.1.gz)
install(FILES ${dz_packaged}/maphost.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT maps)

# The README of an installation describes what is installed; the repository's README is about
# building and testing from the sources.
install(FILES packaging/installed-README.md DESTINATION ${DZ_DOC_INSTALL_DIR} RENAME README.md
    COMPONENT maps)
install(DIRECTORY docs/ DESTINATION ${DZ_DOC_INSTALL_DIR}/docs COMPONENT maps)
install(FILES LICENSE DESTINATION ${DZ_DOC_INSTALL_DIR} RENAME copyright COMPONENT maps)

set_target_properties(dozidadad-blocks PROPERTIES EXPORT_NAME blocks)
install(TARGETS dz_mapplugin_api EXPORT DozidadadMapsTargets FILE_SET HEADERS COMPONENT dev)

# The CMake package finds everything relative to its own folder, whatever the prefix.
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

# pkg-config: relative to the .pc file's own folder, so that a moved prefix still works; with
# DZ_PACKAGE_BUILD the absolute prefix. The Debian package has a .pc file of its own with the
# packaged prefix (Package.cmake), so this one is in a component of its own that no package
# takes.
if(DZ_PACKAGE_BUILD)
    set(DZ_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
    file(RELATIVE_PATH dz_pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    string(REGEX REPLACE "/$" "" dz_pc_up "${dz_pc_up}")
    set(DZ_PC_PREFIX "\${pcfiledir}/${dz_pc_up}")
endif()
configure_file(packaging/dozidadad-maps.pc.in ${dz_packaged}/dozidadad-maps.pc @ONLY)
install(FILES ${dz_packaged}/dozidadad-maps.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT pkgconfig-relocatable)
