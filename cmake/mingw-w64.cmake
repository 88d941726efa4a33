# What both mingw-w64 toolchain files share: Debian's cross compilers of the posix thread model
# (the win32 one has no std::mutex or std::thread in GCC 12) for DZ_MINGW_TRIPLET, looking for
# libraries, headers and packages only in its own root and in CMAKE_PREFIX_PATH, the runtime
# linked in statically and the tests run under Wine. Included by mingw-w64-x86_64.cmake and mingw-w64-i686.cmake, which set the triplet.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${DZ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DZ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DZ_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DZ_MINGW_TRIPLET})
# A Windows SDK given in CMAKE_PREFIX_PATH (the unpacked ZIP) is a root of its own, so that
# find_package(DozidadadMaps) finds its CMake package there while the build machine's own
# packages stay out of reach.
if(CMAKE_PREFIX_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# The runtime linked in statically: the DLLs and programs need only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
