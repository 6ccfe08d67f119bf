# Cross toolchain: 64-bit Windows (x86_64); every program and test as native PE32+.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake ...
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(_vel_triple x86_64-w64-mingw32)
set(_vel_arch x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
