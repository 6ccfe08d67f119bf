-- uninstall.lua - the uninstaller's script: removes what the install manifest lists.
function VELSE_OnUninstall()
  Lua_RemoveInstalledFiles(global_install_path)
end
