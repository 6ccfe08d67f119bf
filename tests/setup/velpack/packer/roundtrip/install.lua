-- install.lua - extracts the payload into VEL_T_INSTALL_PATH and ends with 1 when that fails; /s
-- makes the install silent.
global_install_path = os.getenv("VEL_T_INSTALL_PATH") or ""

function VELSE_BeforeInit()
  if global_switch_silent then global_ss_install = true end
end
function VELSE_BeforeInstall() end

function VELSE_OnInstall()
  if not Lua_UnCompress7z("App.7z", global_install_path) then os.exit(1) end
end

function VELSE_BeforeComplete() end
function VELSE_AfterComplete() end
