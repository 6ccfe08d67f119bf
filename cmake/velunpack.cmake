# velunpack.cmake - third-party C sources from the Debian source packages tools/setup.sh downloaded
# (VEL_DEPS_SRC), unpacked below the build tree of whichever compiler builds them.
set(VEL_DEPS_SRC /var/cache/velsetup-deps/src CACHE PATH "Downloaded source packages (tools/setup.sh)")

# vel_unpack(package var member-pattern ...) - the package's orig tarball unpacked once below the
# build tree (only the members asked for); var names its top folder.
function(vel_unpack package var)
  file(GLOB tarball ${VEL_DEPS_SRC}/${package}_*.orig.tar.*)
  list(FILTER tarball EXCLUDE REGEX "\\.asc$")
  list(LENGTH tarball count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${package}: no single orig tarball in ${VEL_DEPS_SRC}: run tools/setup.sh")
  endif()
  get_filename_component(stem ${tarball} NAME)
  set(dest ${CMAKE_BINARY_DIR}/src/${stem})
  if(NOT EXISTS ${dest}/.unpacked)
    file(REMOVE_RECURSE ${dest})
    file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${dest} PATTERNS ${ARGN})
    file(TOUCH ${dest}/.unpacked)
  endif()
  file(GLOB top LIST_DIRECTORIES true ${dest}/*)
  list(FILTER top EXCLUDE REGEX "/\\.unpacked$")
  set(${var} ${top} PARENT_SCOPE)
endfunction()
