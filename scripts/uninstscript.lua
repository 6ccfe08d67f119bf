-- uninstscript.lua - the uninstall chunk (UNINSTSCRIPT.LUAC), carried by the setup and copied to
-- "Uninst.dar1" for the product's uninstaller, which fires VELSE_BeforeInit, VELSE_OnUninstall,
-- VELSE_FeedBack and VELSE_AfterUnintall. Runs after common.lua (compiled into the same chunk).
-- Globals the uninstaller may set: global_install_path, ReasonID, tbSuggest, tbContact,
-- ChkUserSetting, ClearUserData, _Uninstall_Path, _UninstallLib.

local script_version = "1.0.2.55"
local stat = nil -- the statistics exports, once the library is set up
local stat_lib_path = nil
local tmp_path = Lua_ExpandEnv("%TMP%")
local service_file = "TessalySrv.exe"
local service_name = "TessalySvc"
local version_parts = {}
local run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run"
-- What the product keeps in its folder, by name: all an uninstall without the install's
-- manifest may remove there.
local product_files = {
  "TessalyMain.exe", "Tessaly.exe", "TessalySrv.exe", "func_helper.dll", "IShellExtTessaly.dll",
  "IShellExtTessaly64.dll", "qnstat.dll", "udp_qn.dll", "http.cer", "Uninstall.exe", "Uninst.dar0", "Uninst.dar1",
}
-- Set once the uninstall has taken the install folder's whole tree.
local removed_tree = false
-- Settled in VELSE_BeforeInit: the product was installed for this user only (its uninstall entry
-- under HKCU names this folder).
local per_user = false

fsredir = BuildFsRedir()

local function folder_of(path)
  return string.match(path or "", "^(.*)\\[^\\]*$") or ""
end

-- The install folder may be removed only when it is a real folder, never a drive root.
local function removable_folder(folder)
  return folder ~= nil and #folder > 3 and Lua_PathFileExists(folder)
end

-- Text inside a JSON string: quotes, backslashes and control characters escaped.
local json_named = {['"'] = '\\"', ['\\'] = '\\\\', ['\n'] = '\\n', ['\r'] = '\\r', ['\t'] = '\\t', ['\b'] = '\\b', ['\f'] = '\\f'}
local function json_escape(text)
  return (string.gsub(text, '[%c"\\]', function(c)
    return json_named[c] or string.format("\\u%04x", string.byte(c))
  end))
end

function CheckPathExist(path)
  local exists = GLibTab.Shlwapi:Get("PathFileExistsW", "bool")
  return exists(WString.New(nil, path))
end

function GetUnionID()
  global_union_id = Lua_RegQuery("HKCU", global_reg_sub_key, "UnionId")
      or Lua_RegQuery("HKLM", global_reg_sub_key, "UnionId") or 1
  Lua_Logout(tostring(global_union_id))
end

local stat_exports = {
  {"stat_init", "bool"}, {"stat_level"}, {"stat_unionid"}, {"stat_appid"}, {"stat_install", "int"},
  {"stat_version_ex"}, {"stat_install_addr"}, {"stat_close"}, {"stat_http_post", "int"},
}

-- Loads the copied statistics library and takes its exports; a missing library or export is
-- logged and leaves the uninstall without reports.
function CreateSubStatModule()
  local lib = GLibTab[stat_lib_path]
  if not lib then
    Lua_Logout("LoadLibrary " .. stat_lib_path .. " failed")
    return false
  end
  local exports = {lib = lib}
  for _, export in ipairs(stat_exports) do
    local fn, code = lib:Get(export[1], export[2])
    if not fn then
      Lua_Logout(string.format('GetProcAddress "%s" failed, errcode : %s', export[1], tostring(code)))
      lib:UnLoad()
      GLibTab[stat_lib_path] = nil
      return false
    end
    exports[export[1]] = fn
  end
  stat = exports
  return true
end

function InitSubStat()
  if not stat.stat_init() then
    Lua_Logout("stat_init failed!")
    return
  end
  stat.ready = true
  stat.stat_level(2)
  stat.stat_unionid(global_union_id)
  stat.stat_appid(global_app_id)
  stat.stat_install_addr(global_udp_install_uninstall_url, global_udp_un_install_port)
  local v = version_parts
  stat.stat_version_ex(v[1] or 0, v[2] or 0, v[3] or 0, v[4] or 0)
  Lua_Logout(tostring(global_udp_install_uninstall_url))
end

function UninstallReport()
  if stat and stat.ready then
    stat.stat_install(2)
    stat.stat_http_post(global_Uninstall_PostURL, nil, 0, true)
    Lua_Logout(tostring(global_Uninstall_PostURL))
  end
end

function UninstallReason(text)
  if stat and stat.ready then
    stat.stat_install(2)
    stat.stat_http_post(global_Uninstall_ReasonURL, text, #text, true)
    Lua_Logout("report reason" .. tostring(global_Uninstall_PostURL))
  end
end

function UninstallService()
  if per_user then
    Lua_Logout("no service to remove: a per-user install has none")
    return
  end
  RemoveService(service_name)
end

-- Removes "/r/n" sequences and all white space.
local function squeeze(text)
  if text == nil then
    return nil
  end
  text = string.gsub(tostring(text), "/r/n", "")
  text = string.gsub(text, "%s+", "")
  return text
end

function FeedBack()
  if tbContact == nil and ReasonID == nil then
    return
  end
  tbContact = squeeze(tbContact)
  tbSuggest = squeeze(tbSuggest)
  local text = string.format("{\"come_from\":32772, \"content_ids\":\"%s\", \"uninstsuggest\":\"%s\",\"contact\":\"%s\"}",
                             json_escape(tostring(ReasonID)), json_escape(tostring(tbSuggest)),
                             json_escape(tostring(tbContact)))
  UninstallReason(text)
end

function UnRegeditRightMenu(path, arg)
  local lib = DllManager.Load(path)
  if not lib then
    return false
  end
  local register = lib:Get("DllRegEx", "int")
  if register then
    register(arg)
  end
  lib:UnLoad()
  return true
end

local function remove_shortcuts()
  local appdata = Lua_ExpandEnv("%APPDATA%")
  local names = {global_old_product_name, global_product_name, global_product_name}
  local pinned = "%s\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\%s\\%s.lnk"
  fsredir:Disable()
  Lua_RegVarByCSIDL("DESKTOP", 16)
  Lua_DeleteFileEx(string.format("%s\\%s.lnk", "%DESKTOP%", global_old_product_name))
  Lua_DeleteFileEx(string.format("%s\\%s.lnk", "%DESKTOP%", global_product_name))
  for _, name in ipairs(names) do
    Lua_Exec(string.format(pinned, appdata, "TaskBar", name), "taskbarunpin", "")
  end
  for _, name in ipairs(names) do
    Lua_DeleteFileEx(string.format("%s\\Microsoft\\Internet Explorer\\Quick Launch\\%s.lnk", appdata, name))
  end
  Lua_RegVarByCSIDL("COMMPROGRAMS", per_user and 2 or 23)
  Lua_Exec(string.format(pinned, appdata, "StartMenu", global_old_product_name), "startunpin", "")
  Lua_Exec(string.format(pinned, appdata, "StartMenu", global_product_name), "startunpin", "")
  Sleep(1000)
  DeleteFileAndDirect(string.format("%s\\%s", "%COMMPROGRAMS%", global_old_product_name), true)
  DeleteFileAndDirect(string.format("%s\\%s", "%COMMPROGRAMS%", global_product_name), true)
  Lua_DeleteFileEx(string.format("%s\\%s", "%COMMPROGRAMS%", global_product_name))
  fsredir:Revert()
end

-- A per-user install wrote under HKCU only: a per-machine install beside it keeps its keys.
local function remove_registry()
  local keys = {
    {"HKLM", global_reg_sub_key}, {"HKCU", global_reg_sub_key}, {"HKLM", global_uninst_sub_key},
    {"HKCU", global_reg_run_key},
  }
  if per_user then
    keys = {{"HKCU", global_reg_sub_key}, {"HKCU", global_uninst_sub_key}, {"HKCU", global_reg_run_key}}
  end
  for _, k in ipairs(keys) do
    Lua_Logout(k[1] .. "\\" .. k[2])
    Lua_RegDel(k[1], k[2])
  end
  -- The install writes the autostart entry as a value of the Run key.
  Lua_Logout("HKCU\\" .. run_key .. "\\" .. global_product_name_inner)
  Lua_RegDel("HKCU", run_key, global_product_name_inner)
end

local function on_delete_failure(path, code)
  Lua_Logout(path .. string.format("  delete file failed:%d", code))
  MoveAsideForReboot(path, tmp_path)
end

-- What the install wrote goes; the folder's whole tree only when the install made the folder.
-- Without a readable manifest only the product's own files go, whatever folder this is.
local function remove_installed(folder)
  local listed, created = Lua_RemoveInstalledFiles(folder, product_files, on_delete_failure)
  if created then
    Lua_DelFileRecursiveEx(folder, on_delete_failure)
    removed_tree = true
  elseif not listed then
    Lua_Logout("no install manifest in " .. folder .. ": only the product's own files are removed")
  end
  -- Emptied of the product's files (a rolled-back install's folder, for one): the folder goes too;
  -- the system removes only an empty one.
  if not created and GLibTab.kernel32:Get("RemoveDirectoryW", "bool")(WString.New(nil, folder)) then
    Lua_Logout("removed the empty install folder " .. folder)
  end
end

function doUninstall()
  local folder = global_install_path
  UninstallService()
  Sleep(1000)
  EndProcesses(global_main_app_name)
  EndProcesses("Tessaly.exe")
  Sleep(1000)
  Sleep(2000)
  local has_folder = removable_folder(folder)
  if has_folder then
    tmp_path = ChooseScratchFolder(tmp_path, folder)
    RemoveShellExtension(ShellExtensionPath(folder), "sh000001.tmp", per_user)
  end
  remove_shortcuts()
  remove_registry()
  if has_folder then
    remove_installed(folder)
  else
    Lua_Logout("no install folder to remove: " .. tostring(folder))
  end
  if tmp_path ~= Lua_ExpandEnv("%TMP%") then
    Lua_DelFileRecursive(tmp_path)
    Lua_DeleteFileAfterReboot(tmp_path)
  end
  if ClearUserData then
    DeleteFileAndDirect(string.format("%s\\%s", "%LOCALAPPDATA%", global_product_name_inner), true)
  end
  DeleteFileAndDirect(string.format("%s\\%s", "%TEMP%", global_product_name_inner), true)
  return true
end

function doClean()
  if stat then
    Sleep(6000)
    stat.stat_close(50)
    stat.lib:UnLoad()
    GLibTab[stat_lib_path] = nil
    stat = nil
  end
  if _UninstallLib and _UninstallLib.lib then
    _UninstallLib.lib:UnLoad()
  end
  if ChkUserSetting ~= true then
    Lua_RegVarByCSIDL("APPDATA_USER", 26)
    Lua_RegVarByCSIDL("APPDATA_ALLUSER", 35)
  end
  if _Uninstall_Path then
    Lua_DeleteFileEx(_Uninstall_Path)
  end
  if removed_tree and removable_folder(global_install_path) then
    Lua_DeleteFileAfterReboot(global_install_path)
  end
end

function VELSE_BeforeInit()
  Lua_Logout("script_version:" .. script_version)
  GetUnionID()
  version_parts = VersionParts(global_version)
  if global_install_path == nil or not Lua_PathFileExists(global_install_path) then
    global_install_path = Lua_RegQuery("HKLM", global_uninst_sub_key, "InstallLocation")
        or Lua_RegQuery("HKCU", global_uninst_sub_key, "InstallLocation")
  end
  per_user = SameFolder(Lua_RegQuery("HKCU", global_uninst_sub_key, "InstallLocation"), global_install_path)
  Lua_Logout("uninstall of a " .. (per_user and "per-user" or "per-machine") .. " install")
  main_app_fullpath = tostring(global_install_path) .. "\\" .. global_main_app_name
  uninstall_work_dir = folder_of(Lua_GetModuleFileName())
  if global_install_path and Lua_PathFileExists(global_install_path .. "\\qnstat.dll") then
    Lua_CopyFile(global_install_path .. "\\qnstat.dll", uninstall_work_dir .. "\\qnstat.dll")
    Lua_CopyFile(global_install_path .. "\\udp_qn.dll", uninstall_work_dir .. "\\udp_qn.dll")
    stat_lib_path = uninstall_work_dir .. "\\qnstat.dll"
    if Lua_PathFileExists(stat_lib_path) and CreateSubStatModule() then
      InitSubStat()
    end
  end
end

function VELSE_OnUninstall()
  doUninstall()
  UninstallReport()
end

function VELSE_FeedBack()
  Lua_Logout("-----VELSE_FeedBack----")
  FeedBack()
end

function VELSE_AfterUnintall()
  Lua_Logout("-----install----")
  doClean()
end
