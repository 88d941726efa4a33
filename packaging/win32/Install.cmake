# Where an installation on Windows puts things: programs and DLLs in bin/ (maphost.exe finds the
# plug-ins beside itself, and a host finds an editor beside its plug-in), the block and host
# libraries' import libraries and module-definition files (an MSVC user makes import libraries
# of their own from them with `lib /def:` or `llvm-dlltool`) and the CMake package in lib/, the
# headers in include/dozidadad/,
# the README and licence at the top. What every system installs is in packaging/Install.cmake,
# included next, into the folders chosen here.
set(DZ_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_BINDIR})
install(FILES platform/blocks/blocks.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RENAME dozidadad-blocks.def)
install(FILES host/library/host.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RENAME dozidadad-host.def)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README.md DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES docs/windows.md DESTINATION docs)
