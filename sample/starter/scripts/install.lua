-- install.lua - installs the payload into the folder the user chose (or -path=, or Program Files\
-- <global_install_basepath>) and puts a Start menu shortcut to the first program at its top.
function VELSE_BeforeInit()
  if global_switch_silent then global_ss_install = true end
  if global_switch_install_path then
    global_install_path = global_switch_install_path
  elseif (global_install_path or "") == "" then
    global_install_path = Lua_ExpandEnv("%ProgramFiles%") .. "\\" .. global_install_basepath
  end
end

function VELSE_BeforeInstall() end

function VELSE_OnInstall()
  local folder = global_install_path
  Lua_CreateDirectory(folder)
  local written = {}
  if not Lua_UnCompress7z("App.7z", folder, false, function(path) written[#written + 1] = path end) then
    Lua_Logout("the payload could not be installed into " .. folder)
    os.exit(1)
  end
  Lua_WriteInstallManifest(folder, true, written)
end

function VELSE_BeforeComplete() end
function VELSE_AfterComplete() end
