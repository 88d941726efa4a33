# The Windows packages: dozidadad-maps-<version>-win64.zip (win32 for the 32-bit build) from
# CPack's ZIP generator (`cpack -G ZIP` in the build), its files in one top folder of the same
# name (dozidadad-maps-<version>-win64/), and an installer made by NSIS
# (`cmake --build BUILD --target windows_installer`): for the current user or the whole machine
# (/CurrentUser, /AllUsers; a silent install with /S), into a new or empty folder, with an
# uninstaller that removes exactly the files it installed.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(dz_windows_arch win64)
else()
    set(dz_windows_arch win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME dozidadad-maps)
set(CPACK_PACKAGE_VENDOR "the Dozidadad maps authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${dz_windows_arch})
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

find_program(DZ_MAKENSIS makensis)
if(DZ_MAKENSIS)
    set(dz_installer ${CMAKE_BINARY_DIR}/dozidadad-maps-${PROJECT_VERSION}-${dz_windows_arch}-setup.exe)
    add_custom_target(windows_installer
        COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DSTAGING=${CMAKE_BINARY_DIR}/packaging/installer-files
            -DSCRIPT=${CMAKE_CURRENT_LIST_DIR}/installer.nsi
            -DMAKENSIS=${DZ_MAKENSIS} -DOUTPUT=${dz_installer}
            -DVERSION=${PROJECT_VERSION} -DARCH=${dz_windows_arch}
            -DSTRIP=${CMAKE_STRIP}
            -P ${CMAKE_CURRENT_LIST_DIR}/MakeInstaller.cmake
        COMMENT "Making ${dz_installer}" VERBATIM)
    add_dependencies(windows_installer SWIRLMAP CHEQUER RIDGEMAP dozidadad-blocks dozidadad-host)
    if(TARGET TRIPICK)
        add_dependencies(windows_installer TRIPICK DUOPICK)
    endif()
    if(TARGET maphost)
        add_dependencies(windows_installer maphost)
    endif()
endif()
