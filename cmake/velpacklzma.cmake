# velpacklzma.cmake - the LZMA SDK for the packer (target velpack_lzma): the multi-threaded LZMA2
# encoder, the x86 filter and the 7z reader, for whichever compiler the build uses (MinGW: the
# SDK's Windows threads; the build host: POSIX threads).
include(${CMAKE_CURRENT_LIST_DIR}/velunpack.cmake)
if(NOT TARGET velpack_lzma)
  vel_unpack(7zip velpack_sdk "*/C/*")
  set(velpack_lzma_sources)
  foreach(f LzmaEnc Lzma2Enc MtCoder MtDec LzFind LzFindMt LzFindOpt Threads Alloc CpuArch 7zCrc 7zCrcOpt Bra86 Bra
            BraIA64 Delta LzmaDec Lzma2Dec Bcj2 7zAlloc 7zArcIn 7zBuf 7zBuf2 7zDec 7zStream Ppmd7 Ppmd7Dec)
    list(APPEND velpack_lzma_sources ${velpack_sdk}/C/${f}.c)
  endforeach()
  add_library(velpack_lzma STATIC ${velpack_lzma_sources})
  target_compile_definitions(velpack_lzma PUBLIC NDEBUG Z7_PPMD_SUPPORT)
  if(NOT MSVC)
    target_compile_options(velpack_lzma PRIVATE -O2)  # the encoder is the packer's hot loop
  endif()
  target_include_directories(velpack_lzma SYSTEM PUBLIC ${velpack_sdk}/C)
  if(NOT WIN32)
    find_package(Threads REQUIRED)
    target_link_libraries(velpack_lzma PUBLIC Threads::Threads)
  endif()
endif()
