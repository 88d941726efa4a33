# What `cmake --install` of a Windows build puts where: programs and DLLs in bin/ (maphost.exe
# finds the plug-ins beside itself, and a host finds an editor beside its plug-in), the block
# library's import library and module-definition file (an MSVC user makes an import library of
# their own from it with `lib /def:`) and the CMake package in lib/, the headers in
# include/dozidadad/, the README and licence at the top.
include(CMakePackageConfigHelpers)

set(DZ_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_BINDIR})
install(TARGETS SWIRLMAP CHEQUER RIDGEMAP LIBRARY DESTINATION ${DZ_PLUGIN_INSTALL_DIR}
    RUNTIME DESTINATION ${DZ_PLUGIN_INSTALL_DIR})
install(TARGETS dozidadad-blocks EXPORT DozidadadMapsTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} FILE_SET HEADERS)
install(FILES platform/blocks/blocks.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RENAME dozidadad-blocks.def)
if(TARGET maphost)
    install(TARGETS maphost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The editors beside the plug-ins that name them.
if(TARGET TRIPICK)
    install(TARGETS TRIPICK DUOPICK RUNTIME DESTINATION ${DZ_PLUGIN_INSTALL_DIR})
endif()
install(FILES packaging/windows/README.md DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES docs/windows.md DESTINATION docs)

set_target_properties(dozidadad-blocks PROPERTIES EXPORT_NAME blocks)
install(TARGETS dz_mapplugin_api EXPORT DozidadadMapsTargets FILE_SET HEADERS)

set(dz_packaged ${CMAKE_BINARY_DIR}/packaging)
set(dz_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/DozidadadMaps)
install(EXPORT DozidadadMapsTargets NAMESPACE DozidadadMaps:: DESTINATION ${dz_cmake_dir})
configure_package_config_file(packaging/DozidadadMapsConfig.cmake.in
    ${dz_packaged}/DozidadadMapsConfig.cmake INSTALL_DESTINATION ${dz_cmake_dir}
    PATH_VARS DZ_PLUGIN_INSTALL_DIR)
write_basic_package_version_file(${dz_packaged}/DozidadadMapsConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${dz_packaged}/DozidadadMapsConfig.cmake ${dz_packaged}/DozidadadMapsConfigVersion.cmake
    DESTINATION ${dz_cmake_dir})
