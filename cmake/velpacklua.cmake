# velpacklua.cmake - target velpack_lua: Lua 5.2 from the Debian lua5.2 source (all of src/ but
# the lua and luac programs) for whichever compiler this build uses, the packer's script compiler.
# VEL_PACK_LUA_INCLUDE names its include folder.
include(${CMAKE_CURRENT_LIST_DIR}/velunpack.cmake)
vel_unpack(lua5.2 lua "*/src/*")
set(VEL_PACK_LUA_INCLUDE ${lua}/src)
if(NOT TARGET velpack_lua)
  file(GLOB velpack_lua_sources ${lua}/src/*.c)
  list(FILTER velpack_lua_sources EXCLUDE REGEX "/luac?\\.c$")
  add_library(velpack_lua STATIC ${velpack_lua_sources})
  target_compile_definitions(velpack_lua PUBLIC LUA_COMPAT_ALL)
  if(NOT WIN32)
    target_compile_definitions(velpack_lua PRIVATE LUA_USE_POSIX)  # mkstemp, not tmpnam
  endif()
  target_include_directories(velpack_lua PUBLIC ${lua}/src)
  # Lua's own files as they come: their warnings are not ours to fix.
  target_compile_options(velpack_lua PRIVATE -w)
endif()
