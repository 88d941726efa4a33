# Where an installation on Linux puts things (GNUInstallDirs), and what only it installs: the
# man page, the documentation and the pkg-config files (dozidadad-maps.pc for the plug-in
# interface and the block library, dozidadad-host.pc for the host library). What every system installs is in
# packaging/Install.cmake, included next, into the folders chosen here. A plain
# `cmake --install` installs the generic pkg-config file and nothing that only a Debian package
# needs.
set(DZ_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/dozidadad)
set(DZ_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/dozidadad-maps)

# The man page is installed compressed.
find_program(DZ_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${dz_packaged}/maphost.1.gz
    COMMAND ${DZ_GZIP} -9n -c ${CMAKE_CURRENT_LIST_DIR}/maphost.1 > ${dz_packaged}/maphost.1.gz
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/maphost.1 VERBATIM)
add_custom_target(dz_man_page ALL DEPENDS ${dz_packaged}/maphost.1.gz)
install(FILES ${dz_packaged}/maphost.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT maps)

# The README of an installation describes what is installed; the repository's README is about
# building and testing from the sources.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/installed-README.md DESTINATION ${DZ_DOC_INSTALL_DIR}
    RENAME README.md COMPONENT maps)
install(DIRECTORY docs/ DESTINATION ${DZ_DOC_INSTALL_DIR}/docs COMPONENT maps)
install(FILES LICENSE DESTINATION ${DZ_DOC_INSTALL_DIR} RENAME copyright COMPONENT maps)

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
foreach(dz_pc dozidadad-maps dozidadad-host)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${dz_pc}.pc.in ${dz_packaged}/${dz_pc}.pc @ONLY)
    install(FILES ${dz_packaged}/${dz_pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT pkgconfig-relocatable)
endforeach()
