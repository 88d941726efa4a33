# maphost.exe's tests (maphost_exe_test.cpp), with plug-ins that are broken one way each, built
# from the sources in tests/ that the Linux tests build too (and Windows' own in tests/win32/), into a folder of their own (not
# bin/, where list would show them).
set(dz_test_plugins ${CMAKE_CURRENT_BINARY_DIR}/maphost-plugins)
set(dz_maphost_test_plugins)
# With DECORATED after the definition, linked without --kill-at and without a .def: on 32-bit
# Windows the exports keep __stdcall's @n (GETMAPCOLOR@28).
function(dz_test_plugin name source definition)
    add_library(${name} MODULE ${PROJECT_SOURCE_DIR}/tests/${source})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE ${definition})
    target_link_libraries(${name} PRIVATE dz_mapplugin_api)
    # The names as they are written, without the @n of __stdcall on 32-bit Windows.
    if(NOT "DECORATED" IN_LIST ARGN)
        target_link_options(${name} PRIVATE -Wl,--kill-at)
    endif()
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".DLL"
        LIBRARY_OUTPUT_DIRECTORY ${dz_test_plugins} RUNTIME_OUTPUT_DIRECTORY ${dz_test_plugins})
    set(dz_maphost_test_plugins ${dz_maphost_test_plugins} ${name} PARENT_SCOPE)
endfunction()
foreach(fault CRASH TEXTS OUTS EDITOR EXTRA)
    string(TOLOWER ${fault} lower)
    dz_test_plugin(broken_${lower} broken_map.c BROKEN_${fault})
endforeach()
dz_test_plugin(broken_decorated broken_map.c BROKEN_DECORATED DECORATED)
dz_test_plugin(private_block_map private_block_map.c DZ_PRIVATE_BLOCK)
dz_test_plugin(private_block_editor private_block_map.c PRIVATE_BLOCK_EDITOR)
dz_test_plugin(not_a_map not_a_map.c DZ_NOT_A_MAP)
foreach(behaviour SPIN HOG)
    string(TOLOWER ${behaviour} lower)
    dz_test_plugin(process_${lower} process_map.c PROCESS_${behaviour})
    target_sources(process_${lower} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resist_polite_ends.c)
endforeach()
# One that opens maphost.exe to terminate it as it is loaded.
dz_test_plugin(hostile_kill_parent win32/hostile_map.c HOSTILE_KILL_PARENT)
target_link_libraries(hostile_kill_parent PRIVATE dz_mapplugin_api)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
file(RELATIVE_PATH dz_test_plugins_from_build ${CMAKE_BINARY_DIR} ${dz_test_plugins})
if(TARGET TRIPICK)
    set(dz_have_editors 1)
else()
    set(dz_have_editors 0)
endif()
dz_windows_test(maphost_exe_test maphost_exe_test.cpp)
target_link_libraries(maphost_exe_test PRIVATE ZLIB::ZLIB)
# The host's UTF-16 text and argument quoting.
target_link_libraries(maphost_exe_test PRIVATE maphost_internals)
target_compile_definitions(maphost_exe_test PRIVATE DZ_TEST_PLUGINS="${dz_test_plugins_from_build}"
    DZ_HAVE_EDITORS=${dz_have_editors})
add_dependencies(maphost_exe_test maphost ${dz_maphost_test_plugins})

# dozidadad-host.dll, beside the test plug-ins above.
dz_windows_test(host_dll_test host_dll_test.cpp)
# The maps' step tables, and the host's UTF-16 text.
target_link_libraries(host_dll_test PRIVATE dozidadad-host dz_map_internals dz_host_internals)
target_compile_definitions(host_dll_test PRIVATE DZ_TEST_PLUGINS="${dz_test_plugins_from_build}")
add_dependencies(host_dll_test dozidadad-host ${dz_maphost_test_plugins})
