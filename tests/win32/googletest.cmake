# googletest for the Windows tests, from Debian's source package, built with the cross compiler.
# The root CMakeLists.txt includes this before it sets the project's warning, hardening and
# sanitizer options, so that none of them reach googletest's build. Its build folder is the
# Windows tests' own.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/tests/win32/googletest EXCLUDE_FROM_ALL)
