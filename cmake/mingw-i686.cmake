# Cross toolchain: 32-bit Windows (i686), the shipped setup program.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake ...
set(CMAKE_SYSTEM_PROCESSOR x86)
set(_vel_triple i686-w64-mingw32)
set(_vel_arch i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
