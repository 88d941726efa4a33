# Fails if any binary the build makes, in the build tree or installed, has a run-path entry
# (DT_RUNPATH or DT_RPATH) that is empty or relative: the dynamic loader takes an empty entry
# for the current folder, and a relative one from it. Entries that begin with $ORIGIN are
# relative to the binary itself and are allowed.
# Usage: cmake -DBUILD_DIR=<build> -DTEST_BIN_DIR=<tests' binary folder> -DREADELF=<readelf>
#        -DWORK_DIR=<scratch folder> -P runpaths.cmake
foreach(variable BUILD_DIR TEST_BIN_DIR READELF WORK_DIR)
    if(NOT ${variable})
        message(FATAL_ERROR "runpaths.cmake needs -D${variable}=...")
    endif()
endforeach()

# The installed tree, in a scratch prefix of its own.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    RESULT_VARIABLE install_result OUTPUT_QUIET)
if(NOT install_result EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${install_result}")
endif()

file(GLOB build_files LIST_DIRECTORIES false ${BUILD_DIR}/bin/* ${TEST_BIN_DIR}/*)
file(GLOB_RECURSE installed_files LIST_DIRECTORIES false ${prefix}/*)

set(checked 0)
set(problems "")
foreach(file IN LISTS build_files installed_files)
    if(IS_SYMLINK ${file})
        continue()
    endif()
    file(READ ${file} magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
        continue()
    endif()
    execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic ERROR_QUIET
        RESULT_VARIABLE readelf_result)
    if(NOT readelf_result EQUAL 0)
        string(APPEND problems "  ${file}: readelf -d failed\n")
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE ".*\\[([^]\n]*)\\]" "\\1" path "${entry}")
        # An empty entry: nothing at all, a separator first or last, or two together.
        if(path STREQUAL "" OR path MATCHES "^:" OR path MATCHES ":$" OR path MATCHES "::")
            string(APPEND problems "  ${file}: empty entry in '${path}'\n")
        endif()
        string(REPLACE ":" ";" parts "${path}")
        foreach(part IN LISTS parts)
            if(NOT part STREQUAL "" AND NOT part MATCHES "^/"
               AND NOT part MATCHES "^[$](ORIGIN|[{]ORIGIN[}])(/|$)")
                string(APPEND problems "  ${file}: relative entry '${part}' in '${path}'\n")
            endif()
        endforeach()
    endforeach()
endforeach()

# The test means nothing unless it saw maphost both ways.
foreach(required ${BUILD_DIR}/bin/maphost ${prefix}/bin/maphost)
    if(NOT EXISTS ${required})
        string(APPEND problems "  ${required} is missing\n")
    endif()
endforeach()
file(REMOVE_RECURSE ${prefix})
if(NOT problems STREQUAL "")
    message(FATAL_ERROR "run-path entries the dynamic loader would take from the current "
        "folder:\n${problems}")
endif()
message(STATUS "${checked} binaries checked: no empty or relative run-path entry")
