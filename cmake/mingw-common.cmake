# Shared part of the cross toolchain files (mingw-i686.cmake, mingw-x86_64.cmake): Debian's
# MinGW-w64 with the posix thread model. The win32 thread variant of GCC 12 lacks
# std::thread/std::mutex; always use the -posix drivers. Expects _vel_triple and _vel_arch.
# The emulator (tools/wine-run) is set by the project, not here: a value set in a
# toolchain file would override one given on the command line.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${_vel_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vel_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_vel_triple}-windres)
set(CMAKE_AR           ${_vel_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       ${_vel_triple}-ranlib CACHE FILEPATH "")

# Search the cross sysroot and this architecture's third-party cache built by tools/setup.sh
# (VEL_DEPS_DIR, default $VEL_DEPS/<arch>/current or /var/cache/velsetup-deps/<arch>/current)
# for libraries, headers and packages; never the host's. Host programs come from the host.
if(NOT VEL_DEPS_DIR)
  if(DEFINED ENV{VEL_DEPS} AND NOT "$ENV{VEL_DEPS}" STREQUAL "")
    set(VEL_DEPS_DIR "$ENV{VEL_DEPS}/${_vel_arch}/current")
  else()
    set(VEL_DEPS_DIR "/var/cache/velsetup-deps/${_vel_arch}/current")
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${_vel_triple} ${VEL_DEPS_DIR})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEL_DEPS_DIR)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static executables: find_package(ZLIB) (also pulled in by CURL's config) must pick
# libz.a, not the import library libz.dll.a (which would require zlib1.dll at run time).
set(ZLIB_USE_STATIC_LIBS ON)
