# What every system installs, into the folders its own part (packaging/<system>/Install.cmake,
# included first) has chosen: the plug-ins with the editors beside them (DZ_PLUGIN_INSTALL_DIR),
# maphost, the block library, both header sets and the CMake package, which finds everything
# relative to its own folder, whatever the prefix. Tests and benchmarks have no install rules:
# they are never installed.
#
# The components are the Debian packages' contents (packaging/posix/Package.cmake): libs (the
# block library), hostlib (the host library), maps (the plug-ins, maphost and the
# documentation), editors and dev (headers, the libraries' links or import libraries,
# pkg-config and CMake files). A plain
# `cmake --install`, and the Windows ZIP and installer, take all of them.
include(CMakePackageConfigHelpers)

# The plug-ins and the editors share one folder: a host finds an editor next to its plug-in.
install(TARGETS SWIRLMAP CHEQUER RIDGEMAP
    LIBRARY DESTINATION ${DZ_PLUGIN_INSTALL_DIR} COMPONENT maps)
if(DZ_BUILD_EDITORS)
    install(TARGETS TRIPICK DUOPICK RUNTIME DESTINATION ${DZ_PLUGIN_INSTALL_DIR} COMPONENT editors)
endif()
install(TARGETS maphost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT maps)

# The block library: on ELF systems the shared library and its development link (LIBRARY), on
# Windows the DLL beside the programs (RUNTIME) and its import library (ARCHIVE).
set_target_properties(dozidadad-blocks PROPERTIES EXPORT_NAME blocks)
install(TARGETS dozidadad-blocks EXPORT DozidadadMapsTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libs
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    FILE_SET HEADERS COMPONENT dev)
# The host library, laid out as the block library: its own component, hostlib, is the Debian
# package libdozidadad-host1.
set_target_properties(dozidadad-host PROPERTIES EXPORT_NAME host)
install(TARGETS dozidadad-host EXPORT DozidadadMapsTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT hostlib NAMELINK_COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT hostlib
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    FILE_SET HEADERS COMPONENT dev)
install(TARGETS dz_mapplugin_api EXPORT DozidadadMapsTargets FILE_SET HEADERS COMPONENT dev)

set(dz_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/DozidadadMaps)
install(EXPORT DozidadadMapsTargets NAMESPACE DozidadadMaps:: DESTINATION ${dz_cmake_dir}
    COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/DozidadadMapsConfig.cmake.in
    ${dz_packaged}/DozidadadMapsConfig.cmake INSTALL_DESTINATION ${dz_cmake_dir}
    PATH_VARS DZ_PLUGIN_INSTALL_DIR)
write_basic_package_version_file(${dz_packaged}/DozidadadMapsConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${dz_packaged}/DozidadadMapsConfig.cmake ${dz_packaged}/DozidadadMapsConfigVersion.cmake
    DESTINATION ${dz_cmake_dir} COMPONENT dev)
