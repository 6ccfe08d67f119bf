# velpuresources.cmake - the one list of pure sources (no Win32, UTF-16 text as VelChar/UiChar):
# they build for the build host too. The product's CMakeLists.txt files hand them to
# vel_pure_sources (the host build check); fuzz/CMakeLists.txt builds its targets from the same
# groups. Third-party include folders are the reader's to add.
get_filename_component(vel_pure_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(vel_pure_ui ${vel_pure_root}/velui)
set(vel_pure_engine ${vel_pure_root}/setup/velsetup/velscriptengine)

# The UI toolkit's, by unit.
set(VEL_PURE_ATTRVALUE ${vel_pure_ui}/base/attrvalue.cpp)
set(VEL_PURE_DPISCALE ${vel_pure_ui}/base/dpiscale.cpp)
set(VEL_PURE_MARKUP ${vel_pure_ui}/base/markupdecode.cpp ${vel_pure_ui}/base/markupparse.cpp)
set(VEL_PURE_ZIPREADER ${vel_pure_ui}/base/zipreader.cpp ${vel_pure_ui}/base/zipfiles.cpp)
set(VEL_PURE_LAYOUTMATH ${vel_pure_ui}/base/layoutmath.cpp)
set(VEL_PURE_IMAGEDESC ${vel_pure_ui}/render/imagedescription.cpp)
set(VEL_PURE_IMAGEPIXELS ${vel_pure_ui}/render/imagepixels.cpp ${vel_pure_ui}/render/pngdecode.cpp)
set(VEL_PURE_TEXTRULES ${vel_pure_ui}/control/textrules.cpp)
set(VEL_PURE_SHADOWMASK ${vel_pure_ui}/window/shadowmask.cpp)
set(VEL_PURE_VELUI_SOURCES ${VEL_PURE_ATTRVALUE} ${VEL_PURE_DPISCALE} ${VEL_PURE_MARKUP} ${VEL_PURE_ZIPREADER}
    ${VEL_PURE_LAYOUTMATH} ${VEL_PURE_IMAGEDESC} ${VEL_PURE_IMAGEPIXELS} ${VEL_PURE_TEXTRULES} ${VEL_PURE_SHADOWMASK})
set(VEL_PURE_VELUI_INCLUDES ${vel_pure_ui}/base ${vel_pure_ui}/base/internal ${vel_pure_ui}/render
    ${vel_pure_ui}/control/internal ${vel_pure_ui}/window/internal)

# The installer's, by unit.
set(VEL_PURE_MANIFEST ${vel_pure_engine}/manifest/velmanifest.cpp)
set(VEL_PURE_ENTRYNAME ${vel_pure_engine}/extract/velentryname.cpp)
set(VEL_PURE_PAYLOAD7Z ${vel_pure_engine}/extract/velmemoryinstream.cpp ${vel_pure_engine}/extract/velarchive.cpp
    ${vel_pure_engine}/extract/velextractentries.cpp ${VEL_PURE_ENTRYNAME} ${vel_pure_engine}/extract/velpackreader.cpp
    ${vel_pure_engine}/extract/velmaincoders.cpp ${vel_pure_engine}/extract/velfiltercoders.cpp
    ${vel_pure_engine}/extract/velfolderdecoder.cpp ${vel_pure_engine}/extract/velfolderchunks.cpp
    ${vel_pure_engine}/extract/velparallelchunks.cpp)
set(VEL_PURE_REGTEXT ${vel_pure_engine}/host/registry/velregtext.cpp)
set(VEL_PURE_CMDLINE ${vel_pure_root}/setup/velsetup/velinstaller/commandline.cpp)
set(VEL_PURE_INSTALLFOLDERRULE ${vel_pure_root}/setup/velsetup/base/velinstallfolderrule.cpp)
set(VEL_PURE_JOURNAL ${vel_pure_root}/setup/velsetup/transaction/veljournalformat.cpp)
set(VEL_PURE_SETUP_SOURCES ${VEL_PURE_MANIFEST} ${VEL_PURE_PAYLOAD7Z} ${VEL_PURE_REGTEXT} ${VEL_PURE_CMDLINE}
    ${VEL_PURE_INSTALLFOLDERRULE} ${VEL_PURE_JOURNAL})
set(VEL_PURE_SETUP_INCLUDES ${vel_pure_engine}/core ${vel_pure_engine}/manifest ${vel_pure_engine}/extract ${vel_pure_engine}/host/registry
    ${vel_pure_root}/setup/velsetup/velinstaller ${vel_pure_root}/setup/velsetup/base
    ${vel_pure_root}/setup/velsetup/transaction)

# The packer's, by unit.
set(vel_pure_pack ${vel_pure_root}/setup/velpack)
set(VEL_PURE_PROJECT ${vel_pure_pack}/project/velproject.cpp ${vel_pure_pack}/project/velprojectvalues.cpp
    ${vel_pure_pack}/project/velutf8.cpp)
set(VEL_PURE_PROJECT_INCLUDES ${vel_pure_pack}/project ${vel_pure_pack}/project/internal)
set(VEL_PURE_PERESOURCE ${vel_pure_pack}/peresource/velpeimage.cpp ${vel_pure_pack}/peresource/velperesourcereader.cpp
    ${vel_pure_pack}/peresource/velperesourcewriter.cpp)
set(VEL_PURE_PERESOURCE_INCLUDES ${vel_pure_pack}/peresource)
set(VEL_PURE_ICON ${vel_pure_pack}/resources/velicon.cpp)
set(VEL_PURE_RESOURCES ${VEL_PURE_ICON} ${vel_pure_pack}/resources/velqrcode.cpp
    ${vel_pure_pack}/resources/velversioninfo.cpp ${vel_pure_pack}/resources/velmanifestres.cpp
    ${vel_pure_pack}/resources/velsvgicon.cpp)
# nanosvg's and stb_image_write's implementations, compiled once for the packer as they come
# (not in the host warning check).
set(VEL_PACK_CODECS ${vel_pure_pack}/codecs/velpackcodecs.cpp)
set(VEL_PURE_RESOURCES_INCLUDES ${vel_pure_pack}/resources ${VEL_PURE_PERESOURCE_INCLUDES} ${vel_pure_pack}/project)
set(VEL_PURE_SEVENZIP ${vel_pure_pack}/sevenzip/vel7zheader.cpp ${vel_pure_pack}/sevenzip/vel7zlayout.cpp
    ${vel_pure_pack}/sevenzip/vel7zwriter.cpp ${vel_pure_pack}/sevenzip/velpayloadscan.cpp)
set(VEL_PURE_SEVENZIP_INCLUDES ${vel_pure_pack}/sevenzip ${vel_pure_pack}/sevenzip/internal ${vel_pure_engine}/extract
    ${vel_pure_pack}/project)
# Lua's include folder (cmake/velpacklua.cmake) is the reader's to add for velluacompile.cpp.
set(VEL_PURE_LUACHUNK ${vel_pure_pack}/luacompile/velluachunk.cpp)
set(VEL_PURE_LUACOMPILE ${VEL_PURE_LUACHUNK} ${vel_pure_pack}/luacompile/velluacompile.cpp)
set(VEL_PURE_LUACOMPILE_INCLUDES ${vel_pure_pack}/luacompile)
# The skin pipeline (the picture code it calls is VEL_PACK_CODECS).
set(VEL_PURE_SKIN ${vel_pure_pack}/skin/velskinraster.cpp ${vel_pure_pack}/skin/velskinzip.cpp
    ${vel_pure_pack}/skin/velskincheck.cpp ${vel_pure_pack}/skin/velskinbuild.cpp)
set(VEL_PURE_SKIN_INCLUDES ${vel_pure_pack}/skin ${vel_pure_ui}/builder ${vel_pure_pack}/project)
