# Included by cpack (CPACK_PROJECT_CONFIG_FILE, set in Package.cmake) once per generator,
# before any package is made.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
include(${CPACK_DZ_BUILT_FILES})  # CPACK_DZ_BLOCKS_LIBRARY, CPACK_DZ_HOST_LIBRARY: the built ones

# A package root as dpkg-shlibdeps knows them: the block and host libraries under their
# sonames, and DEBIAN/symbols describing both. dpkg-shlibdeps, run by CPack for dozidadad-maps
# and dozidadad-maps-editors, finds the libraries here
# (CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS) and takes the dependencies on
# libdozidadad-blocks1 and libdozidadad-host1 from the symbols file. The host library is a copy,
# so that its run-path ($ORIGIN) finds the block library of this root.
set(dz_library ${CPACK_DZ_SHLIBS_ROOT}/${CPACK_DZ_BLOCKS_SONAME_PATH})
get_filename_component(dz_folder ${dz_library} DIRECTORY)
file(MAKE_DIRECTORY ${dz_folder})
file(REMOVE ${dz_library})
file(CREATE_LINK ${CPACK_DZ_BLOCKS_LIBRARY} ${dz_library} SYMBOLIC)

set(dz_host_library ${CPACK_DZ_SHLIBS_ROOT}/${CPACK_DZ_HOST_SONAME_PATH})
file(REMOVE ${dz_host_library})
file(COPY_FILE ${CPACK_DZ_HOST_LIBRARY} ${dz_host_library})

# Each library's own dependencies, as dpkg-shlibdeps gives them.
function(dz_shlibs_depends library variable)
    set(dz_work ${CPACK_DZ_SHLIBS_ROOT}-work)
    file(REMOVE_RECURSE ${dz_work})
    file(MAKE_DIRECTORY ${dz_work}/debian)
    file(TOUCH ${dz_work}/debian/control)
    execute_process(COMMAND dpkg-shlibdeps -O ${library} WORKING_DIRECTORY ${dz_work}
        RESULT_VARIABLE dz_status OUTPUT_VARIABLE dz_output ERROR_VARIABLE dz_error)
    file(REMOVE_RECURSE ${dz_work})
    if(NOT dz_status EQUAL 0 OR NOT dz_output MATCHES "shlibs:Depends=([^\n]+)")
        message(FATAL_ERROR "dpkg-shlibdeps found no dependencies of ${library}: ${dz_error}")
    endif()
    set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
dz_shlibs_depends(${dz_library} CPACK_DEBIAN_LIBS_PACKAGE_DEPENDS)
dz_shlibs_depends(${dz_host_library} CPACK_DEBIAN_HOSTLIB_PACKAGE_DEPENDS)
