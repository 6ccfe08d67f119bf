-- global_var.lua - configuration of the test installer; the test steers it through VEL_T_* variables.
global_install_basepath = "VelTestProduct"
global_product_name = "VelTest"
global_app_id = 917  -- not the product's id, so a product install running alongside never holds our guard
global_enable_ss_install = true
global_main_app_name = "VelTestMain.exe"
global_show_completewindow = os.getenv("VEL_T_NOCOMPLETE") == nil
global_licence_url = os.getenv("VEL_T_LICENCE")

local guid = os.getenv("VEL_T_GUID")
if guid == "(empty)" then
  global_install_mutex_guid = ""
elseif guid then
  global_install_mutex_guid = guid
end
if os.getenv("VEL_T_APPID") == "(none)" then global_app_id = nil end
if os.getenv("VEL_T_APPID") == "(string)" then global_app_id = "918" end
if tonumber(os.getenv("VEL_T_APPID") or "") then global_app_id = tonumber(os.getenv("VEL_T_APPID")) end
-- The autostart option as configured ("hidden" hides it, "off" leaves it unselected) and the
-- desktop shortcut the skin has no option for ("off").
global_startup_check_visable = os.getenv("VEL_T_STARTUP") ~= "hidden"
global_startup_check = os.getenv("VEL_T_STARTUP") ~= "off"
DesktopShortcutChk = os.getenv("VEL_T_DESKTOP") ~= "off"
-- Where the statistics go: "(none)" leaves it unset, anything else is the host (by default this machine).
local stathost = os.getenv("VEL_T_STATHOST")
if stathost ~= "(none)" then global_statistics_host = stathost or "127.0.0.1" end
-- Whom the install is for ("machine", "user", "either"); unset: the default, per-machine.
global_install_scope = os.getenv("VEL_T_SCOPE")
