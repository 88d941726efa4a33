# Included by cpack (CPACK_PROJECT_CONFIG_FILE, set in Package.cmake) once per generator,
# before any package is made.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
include(${CPACK_DZ_BUILT_FILES})  # CPACK_DZ_BLOCKS_LIBRARY: the built block library

# A package root as dpkg-shlibdeps knows them: the block library under its soname, and
# DEBIAN/symbols describing it. dpkg-shlibdeps, run by CPack for dozidadad-maps and
# dozidadad-maps-editors, finds the library here (CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
# and takes the dependency on libdozidadad-blocks1 from the symbols file.
set(dz_library ${CPACK_DZ_SHLIBS_ROOT}/${CPACK_DZ_BLOCKS_SONAME_PATH})
get_filename_component(dz_folder ${dz_library} DIRECTORY)
file(MAKE_DIRECTORY ${dz_folder})
file(REMOVE ${dz_library})
file(CREATE_LINK ${CPACK_DZ_BLOCKS_LIBRARY} ${dz_library} SYMBOLIC)

# The block library's own dependencies, as dpkg-shlibdeps gives them.
set(dz_work ${CPACK_DZ_SHLIBS_ROOT}-work)
file(REMOVE_RECURSE ${dz_work})
file(MAKE_DIRECTORY ${dz_work}/debian)
file(TOUCH ${dz_work}/debian/control)
execute_process(COMMAND dpkg-shlibdeps -O ${dz_library} WORKING_DIRECTORY ${dz_work}
    RESULT_VARIABLE dz_status OUTPUT_VARIABLE dz_output ERROR_VARIABLE dz_error)
file(REMOVE_RECURSE ${dz_work})
if(NOT dz_status EQUAL 0 OR NOT dz_output MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies of ${dz_library}: ${dz_error}")
endif()
set(CPACK_DEBIAN_LIBS_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
