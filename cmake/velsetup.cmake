# velsetup.cmake - imported third-party libraries and the setup-program builder.

function(vel_import name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${VEL_DEPS_DIR}/lib/${lib})
  target_include_directories(${name} INTERFACE ${ARGN})
endfunction()

vel_import(dep_lua liblua52.a ${VEL_DEPS_DIR}/include/lua5.2)
vel_import(dep_lzma liblzma7z.a ${VEL_DEPS_DIR}/include/lzma)
vel_import(dep_cares libcares.a ${VEL_DEPS_DIR}/include)
# c-ares needs Winsock after it on the link line, wherever it lands there.
target_link_libraries(dep_cares INTERFACE ws2_32 iphlpapi)
vel_import(dep_curl libcurl.a ${VEL_DEPS_DIR}/include)
target_compile_definitions(dep_curl INTERFACE CURL_STATICLIB)
target_link_libraries(dep_curl INTERFACE dep_cares z ws2_32 iphlpapi crypt32 bcrypt)
vel_import(dep_gtest libgtest.a ${VEL_DEPS_DIR}/include)
vel_import(dep_gtest_main libgtest_main.a ${VEL_DEPS_DIR}/include)
vel_import(dep_gmock libgmock.a ${VEL_DEPS_DIR}/include)
target_link_libraries(dep_gtest_main INTERFACE dep_gtest)
add_library(dep_headers INTERFACE)
target_include_directories(dep_headers INTERFACE ${VEL_DEPS_DIR}/include)
target_compile_definitions(dep_headers INTERFACE FMT_HEADER_ONLY)

find_program(VEL_LUAC NAMES luac5.2 REQUIRED)
find_program(VEL_7ZZ NAMES 7zz 7z REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# System libraries a setup program loads at their first call instead of at its start, through the
# program's own delay-load helper (krdelayload), which takes them from System32 only. Every start-time
# import that is not a KnownDLL on all supported Windows must be here (comctl32, msimg32, gdiplus): the
# loader would look for it in the program's (download) folder first; tools/build/checkimports.py fails the
# build otherwise. The rest only speed the first frame under Wine (network, certificates, COM, shell).
# comctl32's window classes are registered by InitCommonControlsEx where the toolkit first needs them.
# The import libraries of the same names in VEL_DELAY_IMPORT_DIR replace the toolchain's.
if(MINGW)
  find_program(VEL_DLLTOOL NAMES ${_vel_triple}-dlltool REQUIRED)
  set(VEL_DELAY_IMPORT_DIR ${CMAKE_BINARY_DIR}/delayimports)
  set(vel_delay_dlls comctl32 msimg32 gdiplus bcrypt crypt32 ws2_32 iphlpapi shell32 ole32 oleaut32 version
                     shlwapi)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/build/delayimports.py ${CMAKE_NM} ${CMAKE_OBJDUMP}
            ${VEL_DLLTOOL} /usr/${_vel_triple}/lib ${VEL_DELAY_IMPORT_DIR} ${_vel_arch} ${vel_delay_dlls}
    RESULT_VARIABLE vel_delay_result)
  if(NOT vel_delay_result EQUAL 0)
    message(FATAL_ERROR "tools/build/delayimports.py failed: ${vel_delay_result}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/build/delayimports.py)
endif()

# The application manifest every setup program carries.
set(VEL_SETUP_MANIFEST ${PROJECT_SOURCE_DIR}/setup/velsetup/velinstaller/velsetup.manifest)

# Compiles Lua sources to one chunk for this build's size_t (4 bytes on i686, 8 on x86_64) that
# runs them in order (line information kept for error reports): the host's luac writes its own
# layout, tools/build/luachunk.py rewrites it for the target. Chunk names are the file names of
# sources beside the first one.
function(vel_luac out first)
  get_filename_component(dir ${first} DIRECTORY)
  set(names)
  foreach(src ${first} ${ARGN})
    get_filename_component(src_dir ${src} DIRECTORY)
    get_filename_component(file ${src} NAME)
    if(src_dir STREQUAL dir)
      list(APPEND names ${file})
    else()
      list(APPEND names ${src})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${VEL_LUAC} -o ${out}.host ${names}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/build/luachunk.py
            --size-t ${CMAKE_SIZEOF_VOID_P} ${out}.host ${out}
    WORKING_DIRECTORY ${dir}
    DEPENDS ${first} ${ARGN} ${PROJECT_SOURCE_DIR}/tools/build/luachunk.py
    COMMENT "luac ${first} ${ARGN}")
endfunction()

# vel_resource_rc(out_rc ENTRIES NAME TYPE file [NAME TYPE file ...] [DIR folder] [HEADER text])
# A resource script at out_rc that embeds each file as resource NAME of TYPE (both unquoted, so
# 123 is a numeric identifier; a relative file is below DIR, by default the current source
# folder), after the HEADER text. Written only when its text changes; what is compiled from it
# is rebuilt when an embedded file changes. Call it in the folder whose targets compile out_rc.
function(vel_resource_rc out_rc)
  cmake_parse_arguments(A "" "HEADER;DIR" "ENTRIES" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  list(LENGTH A_ENTRIES count)
  math(EXPR rest "${count} % 3")
  if(count EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "vel_resource_rc(${out_rc}): ENTRIES takes NAME TYPE file triples")
  endif()
  set(text "${A_HEADER}")
  set(files)
  math(EXPR last "${count} - 3")
  foreach(at RANGE 0 ${last} 3)
    math(EXPR type_at "${at} + 1")
    math(EXPR file_at "${at} + 2")
    list(GET A_ENTRIES ${at} name)
    list(GET A_ENTRIES ${type_at} type)
    list(GET A_ENTRIES ${file_at} file)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${A_DIR})
    string(APPEND text "${name} ${type} \"${file}\"\n")
    list(APPEND files ${file})
  endforeach()
  file(WRITE ${out_rc}.in "${text}")
  configure_file(${out_rc}.in ${out_rc} COPYONLY)
  set_source_files_properties(${out_rc} PROPERTIES OBJECT_DEPENDS "${files}")
endfunction()

# vel_add_setup_program(target [source ...]) - the setup program's entry linked as every setup
# program is (page-aligned sections, the delay-load helper, the import check), with the extra
# sources (resource scripts) given. With none it is the stub the packer writes resources into.
function(vel_add_setup_program target)
  add_executable(${target} WIN32 ${PROJECT_SOURCE_DIR}/setup/velsetup/velinstaller/velinstaller.cpp ${ARGN})
  # Page-aligned sections: Wine maps such an image instead of reading the whole payload at start.
  target_link_options(${target} PRIVATE -municode -Wl,--file-alignment,4096)
  if(VEL_DELAY_IMPORT_DIR)
    target_link_directories(${target} PRIVATE ${VEL_DELAY_IMPORT_DIR})
  endif()
  # krdelayload first: its helper takes the place of the toolchain's.
  target_link_libraries(${target} PRIVATE krdelayload velinstaller_core)
  if(CMAKE_OBJDUMP)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/build/checkimports.py ${CMAKE_OBJDUMP}
              $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.imports.txt
      COMMENT "import check of ${target}" VERBATIM)
  endif()
endfunction()

# vel_add_setup(target GLOBAL g.lua [...] INSTALL i.lua [...] UNINSTALL u.lua [...]
#               [PAYLOAD dir] [PAYLOAD_TARGETS t ...] [PAYLOAD_FILES f ...] [PAYLOAD_DEPENDS t ...]
#               | PAYLOAD_ARCHIVE file
#               [SOURCES ...] [RC extra.rc])
# A setup program: the installer's entry plus its scripts, payload, the skin archive (resource
# ZIP 249, VEL_SKIN_ZIP), the icon (group 128, VEL_SETUP_ICON) and the application manifest
# (RT_MANIFEST 1, VEL_SETUP_MANIFEST) as resources (each chunk runs its Lua files in the order
# given). After the link tools/build/checkimports.py checks its start-time imports and writes the
# listing <program>.imports.txt beside it. The payload is staged in the build tree
# (<target>_res/payload) from the folder, the built files of the targets and the files, then
# packed; PAYLOAD_ARCHIVE is a payload already in stored form (first two bytes exchanged),
# used as it is.
function(vel_add_setup target)
  cmake_parse_arguments(A "" "PAYLOAD;PAYLOAD_ARCHIVE"
    "GLOBAL;INSTALL;UNINSTALL;PAYLOAD_TARGETS;PAYLOAD_FILES;PAYLOAD_DEPENDS;SOURCES;RC" ${ARGN})
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${target}_res)
  file(MAKE_DIRECTORY ${gen})
  vel_luac(${gen}/global_var.luac ${A_GLOBAL})
  vel_luac(${gen}/instscript.luac ${A_INSTALL})
  vel_luac(${gen}/uninstscript.luac ${A_UNINSTALL})
  if(A_PAYLOAD_ARCHIVE)
    set(payload ${A_PAYLOAD_ARCHIVE})
  else()
    set(payload ${gen}/app.7z)
    set(sources)
    set(depends ${A_PAYLOAD_FILES} ${A_PAYLOAD_DEPENDS})
    if(A_PAYLOAD)
      file(GLOB_RECURSE payload_files CONFIGURE_DEPENDS ${A_PAYLOAD}/*)
      list(APPEND sources ${A_PAYLOAD})
      list(APPEND depends ${payload_files})
    endif()
    foreach(t ${A_PAYLOAD_TARGETS})
      list(APPEND sources $<TARGET_FILE:${t}>)
      list(APPEND depends ${t})
    endforeach()
    list(APPEND sources ${A_PAYLOAD_FILES})
    add_custom_command(OUTPUT ${payload}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/build/pack_payload.py
              ${VEL_7ZZ} ${payload} ${gen}/payload ${sources}
      DEPENDS ${depends} ${PROJECT_SOURCE_DIR}/tools/build/pack_payload.py
      COMMENT "payload for ${target}" VERBATIM)
  endif()
  set(rc ${gen}/resources.rc)
  # One resource script: ld re-sorts the named entries of merged .rsrc sections in an order the
  # system's binary search does not expect ("_7Z" before "LUA"), and FindResource then misses them.
  # The manifest is in the neutral language, where the loader looks for it first.
  vel_resource_rc(${rc}
    HEADER "#include <windows.h>\nLANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL\n1 24 \"${VEL_SETUP_MANIFEST}\"\nLANGUAGE LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED\n"
    DIR ${gen}
    ENTRIES "GLOBAL_VAR.LUAC;LUA;global_var.luac" "INSTSCRIPT.LUAC;LUA;instscript.luac"
            "UNINSTSCRIPT.LUAC;LUA;uninstscript.luac" "APP.7Z;_7Z;${payload}" "249;ZIP;${VEL_SKIN_ZIP}"
            "128;ICON;${VEL_SETUP_ICON}")
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${VEL_SETUP_MANIFEST})
  vel_add_setup_program(${target} ${rc} ${A_RC} ${A_SOURCES})
  add_dependencies(${target} velskin)
endfunction()

# vel_pack_setup(target PROJECT velpack.ini OUTPUT name [CONFIGURATION f ...] [INSTALL_SCRIPTS f ...]
#                [PAYLOAD folder] [PAYLOAD_TARGETS t ...] [PAYLOAD_FILES f ...] [PAYLOAD_DEPENDS t ...]
#                [DEPENDS f ...])
# A setup program made the way its users make theirs: the packer (the build host's velpack,
# VEL_PACK_HOST) packs the project with this build's stub into bin/<OUTPUT>. The payload is staged
# in the build tree (<target>_pack/payload) from the folder's contents (its files are the caller's
# to list in DEPENDS), the built files of the targets and the files;
# CONFIGURATION replaces the project's configuration scripts and INSTALL_SCRIPTS its install scripts
# (a test lists the project's own first, then its additions); DEPENDS lists the files the project
# names (scripts, skin), so a change to one packs again.
function(vel_pack_setup target)
  cmake_parse_arguments(A "" "PROJECT;OUTPUT;PAYLOAD" "CONFIGURATION;INSTALL_SCRIPTS;PAYLOAD_TARGETS;PAYLOAD_FILES;PAYLOAD_DEPENDS;DEPENDS"
                        ${ARGN})
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}_pack/payload)
  set(sources ${A_PAYLOAD} ${A_PAYLOAD_FILES})
  set(depends ${A_PAYLOAD_FILES} ${A_PAYLOAD_DEPENDS} ${A_DEPENDS} ${A_PROJECT} ${A_CONFIGURATION}
              ${A_INSTALL_SCRIPTS})
  foreach(t ${A_PAYLOAD_TARGETS})
    list(APPEND sources $<TARGET_FILE:${t}>)
    list(APPEND depends ${t})
  endforeach()
  set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  set(defines -D payload.folder=${stage} -D output.folder=${bin} -D output.builds=${VEL_ARCH}
              -D output.name_${VEL_ARCH}=${A_OUTPUT})
  if(A_CONFIGURATION)
    list(JOIN A_CONFIGURATION "," configuration)
    list(APPEND defines -D scripts.configuration=${configuration})
  endif()
  if(A_INSTALL_SCRIPTS)
    list(JOIN A_INSTALL_SCRIPTS "," install)
    list(APPEND defines -D scripts.install=${install})
  endif()
  add_custom_command(OUTPUT ${bin}/${A_OUTPUT}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/build/pack_payload.py --stage ${stage} ${sources}
    COMMAND ${VEL_PACK_HOST} --quiet --stubs ${bin} ${defines} ${A_PROJECT}
    DEPENDS velpack_host ${VEL_PACK_HOST} velstub ${depends} ${PROJECT_SOURCE_DIR}/tools/build/pack_payload.py
    COMMENT "velpack: ${A_OUTPUT}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${bin}/${A_OUTPUT})
endfunction()

# vel_pure_sources(SOURCES f ... [INCLUDES dir ...]) - sources free of Win32 that also build for
# the build host (fast native tests, fuzzing); tests/tools checks that they still do.
function(vel_pure_sources)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VEL_PURE_SOURCES ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VEL_PURE_INCLUDES ${A_INCLUDES})
endfunction()

# vel_hot_sources(file ...) - sources whose speed counts (decoding, pixel loops): built for speed
# (-O2) where the rest of Release is built for size. Call it in the directory that adds the
# sources to their target.
function(vel_hot_sources)
  if(NOT MSVC)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:Release>:-O2>)
  endif()
endfunction()
