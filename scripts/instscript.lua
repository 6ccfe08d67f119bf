-- instscript.lua - the install chunk (INSTSCRIPT.LUAC): reads the options from the command line,
-- the setup file's name and the registry, then installs in five events: payload, uninstall
-- chunks, registry, shortcuts, firewall rules, service, start of the application, report.
-- Runs after common.lua (compiled into the same chunk).

local script_version = "1.0.11.18"
local msg_title = global_product_name .. " - 安装"
local oem_union_id = 13000
local tmp_path = Lua_ExpandEnv("%TMP%")
local exist_union_id = 0
local service_file = "TessalySrv.exe"
local service_name = "TessalySvc"
local run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run"

is_upgrade = false
global_ss_install = false
global_ss_run = false
-- Settled in VELSE_BeforeInit: a per-user install, and the version installed in this scope (nil
-- when none is); the same version again is a repair.
per_user = false
installed_version = nil
installed_folder = nil

-- ---------------------------------------------------------------- names and registry

-- The setup program's file name (after the last backslash) and the same without extension.
local function setup_file_name()
  local path = Lua_GetModuleFileName() or ""
  return string.match(path, "([^\\]*)$") or path
end

local function setup_base_name()
  local name = setup_file_name()
  return string.match(name, "^(.*)%.[^%.]*$") or name
end

-- A registry text, nil when absent or empty (an empty folder is no folder).
local function reg_text(root, key, value)
  local text = Lua_RegQuery(root, key, value)
  if text == nil or text == "" then
    return nil
  end
  return text
end

function Split(text, sep)
  Lua_Logout("FullString:" .. text)
  local pieces = {}
  local start = 1
  while true do
    local first, last = string.find(text, sep, start)
    if not first or last < first then
      break
    end
    table.insert(pieces, string.sub(text, start, first - 1))
    start = last + 1
  end
  table.insert(pieces, string.sub(text, start))
  return pieces, #pieces
end

function GetCurrentUnionID()
  local value = Lua_RegQuery("HKCU", global_reg_sub_key, "UnionId")
  Lua_Logout("union_id=" .. tostring(value))
  if value == nil then
    value = Lua_RegQuery("HKLM", global_reg_sub_key, "UnionId")
    Lua_Logout("union_id=" .. tostring(value))
  end
  return tonumber(value) or 0
end

function CheckUnionID()
  return GetCurrentUnionID() ~= global_union_id
end

function GetUnionByPkgName()
  return string.match(setup_file_name(), "^.*_.*%-(%d+).*%..*$")
end

function FindWnd(class, title)
  local find = GLibTab.User32:Get("FindWindowW", "uint")
  local classText = class and WString.New(nil, class) or nil
  local titleText = title and WString.New(nil, title) or nil
  return find(classText, titleText)
end

-- ---------------------------------------------------------------- options

function CheckClient()
  if global_ss_install then
    return
  end
  if FindWnd(global_main_wnd_cls, nil) == 0 then
    return
  end
  local text = string.format("检测到 %s 正在运行\r\n选择[确定]强制关闭，[取消]取消安装", global_product_name)
  local style = bit32.bor(1, 48, 65536)
  if Lua_MsgBox(text, msg_title, style) ~= 1 then
    os.exit(0)
  end
end

-- "<product>_<union id>_<anything>": the union id of a distribution channel (28800 to 28898).
function AnalyzeParam()
  local pieces, count = Split(setup_base_name(), "_")
  if count ~= 3 then
    return
  end
  if string.lower(pieces[1]) ~= string.lower(global_product_name_inner) then
    return
  end
  replace_union_id = tonumber(pieces[2])
  if replace_union_id == nil or replace_union_id < 28800 or replace_union_id >= 28899 then
    return
  end
  global_union_id = replace_union_id
  Lua_Logout("union_id:-----------2" .. replace_union_id)
  g_default_uinon = 0
end

-- The switches the host read from the command line (global_switch_*, set before this event);
-- what each means for the product is decided here. A later switch overrode an earlier one.
function InitCommandLineArgv_new()
  if global_switch_silent and global_enable_ss_install then
    global_ss_install = true
    global_ss_run = true
    global_show_completewindow = false
  end
  if global_switch_silent_update then
    global_ss_install = true
    global_show_completewindow = false
  end
  if global_switch_normal_update then
    is_normal_update_install = true
    is_upgrade = true
  end
  if global_switch_force_update then
    is_force_update_install = true
    is_upgrade = true
    global_show_completewindow = false
  end
  if global_switch_union_id ~= nil then
    global_union_id = global_switch_union_id
  end
  if global_switch_install_path ~= nil then
    global_install_path = global_switch_install_path
  end
  if global_switch_startup ~= nil then
    update_startup_type = global_switch_startup or nil
  end
end

function analy_filename_with_ss_param()
  local name = setup_base_name()
  Lua_Logout("analy_filename_with_ss_param:stAppName " .. name)
  local lower = string.lower(name)
  if string.find(lower, "@st", 1, true) then
    global_ss_install = true
    global_ss_run = true
  end
  if string.find(lower, "@stt", 1, true) then
    global_ss_install = true
    global_ss_run = false
  end
end

-- File-name flags of a silent install; within each pair the second wins.
local shortcut_flags = {
  {"@dto", "DesktopShortcutChk", true}, {"@dtc", "DesktopShortcutChk", false},
  {"@smo", "StartMenuShortcutChk", true}, {"@smc", "StartMenuShortcutChk", false},
  {"@qlo", "QuickLaunchChk", true}, {"@qlc", "QuickLaunchChk", false},
  {"@swo", "ShouldStartWithWindowsChk", true}, {"@swc", "ShouldStartWithWindowsChk", false},
  {"@ssc", "InstallSearchServer", false},
}

function analy_filename_with_shortcut_param()
  local lower = string.lower(setup_base_name())
  for _, flag in ipairs(shortcut_flags) do
    if string.find(lower, flag[1], 1, true) then
      _G[flag[2]] = flag[3]
    end
  end
end

-- ---------------------------------------------------------------- install steps

function checkShellExt(dll)
  if not Lua_PathFileExists(dll) then
    return
  end
  Lua_Logout(dll .. "  check!!!")
  RemoveShellExtension(dll, "sha000001.tmp", per_user)
end

local function start_app()
  Lua_ExplorerExec(global_install_path .. "\\" .. global_main_app_name, "")
end

function RunApp()
  if global_enable_ss_install and global_ss_install and global_ss_run then
    start_app()
  end
end

function notify_association_changed()
  local notify = GLibTab.shell32:Get("SHChangeNotify", "void")
  if notify then
    notify(134217728, 3, 0, 0)
  end
end

-- The statistics library of the install folder reports the install. Every failure is logged
-- and gives false: the report never ends an install whose files are written.
local report_exports = {
  {"stat_unionid"}, {"stat_appid"}, {"stat_level"}, {"stat_version_ex"}, {"stat_install_addr"},
  {"stat_init", "bool"}, {"stat_install", "int"}, {"stat_http_post", "int"}, {"stat_close"},
}

local function unload_library(path, lib)
  lib:UnLoad()
  GLibTab[path] = nil
end

function InstallReport(version, unionId, appId)
  Lua_Logout("start install report info")
  local path = global_install_path .. "\\qnstat.dll"
  local lib = GLibTab[path]
  if not lib then
    Lua_Logout("LoadLibrary " .. path .. " failed")
    return false
  end
  local stat = {}
  for _, export in ipairs(report_exports) do
    local fn, code = lib:Get(export[1], export[2])
    if not fn then
      Lua_Logout(string.format('GetProcAddress "%s" failed, errcode : %s', export[1], tostring(code)))
      unload_library(path, lib)
      return false
    end
    stat[export[1]] = fn
  end
  stat.stat_unionid(unionId)
  stat.stat_appid(appId)
  stat.stat_level(2)
  stat.stat_version_ex(version[1] or 0, version[2] or 0, version[3] or 0, version[4] or 0)
  stat.stat_install_addr(global_udp_install_uninstall_url, tonumber(global_udp_un_install_port))
  if not stat.stat_init() then
    Lua_Logout("stat_init failed!")
    return false
  end
  Lua_Logout(tostring(global_udp_install_uninstall_url))
  local kind = 1
  if exist_union_id ~= 0 then
    Lua_Logout("cover install!!!")
    kind = 3
  end
  stat.stat_install(kind)
  local result = stat.stat_http_post(global_install_PostURL, nil, 0, true)
  Lua_Logout(tostring(global_install_PostURL))
  stat.stat_close(50)
  unload_library(path, lib)
  return result == 1
end

function SendInstallReport()
  report_union_id = global_union_id
  if exist_union_id ~= 0 then
    report_union_id = exist_union_id
  end
  local ok, result = pcall(InstallReport, global_tb_version, report_union_id, global_app_id)
  if not ok then
    Lua_Logout("install report failed: " .. tostring(result))
  end
end

fsredir = BuildFsRedir()

-- ---------------------------------------------------------------- events

function VELSE_BeforeInit()
  Lua_Logout("script_version:" .. script_version)
  exist_union_id = GetCurrentUnionID()
  local digits = GetUnionByPkgName()
  if digits then
    oem_union_id = digits
  end
  per_user = IsPerUserInstall()
  local root = ProductRoot(per_user)
  installed_version = reg_text(root, global_uninst_sub_key, "DisplayVersion")
  installed_folder = reg_text(root, global_uninst_sub_key, "InstallLocation")
  -- A per-user install looks only at its own entry: the per-machine install writes HKCU's AppPath
  -- too, and its folder is not the user's to write.
  if per_user then
    global_install_path = installed_folder
  else
    global_install_path = installed_folder
        or reg_text("HKLM", global_reg_sub_key, "AppPath")
        or reg_text("HKCU", global_reg_sub_key, "AppPath")
  end
  if global_disable_cover == true and CheckUnionID() and global_install_path then
    FailInstall(EXIT_OTHER_CHANNEL, "installed by another channel: " .. tostring(exist_union_id))
  end
  if global_disable_analyze_params_from_file_name == false then
    AnalyzeParam()
  end
  InitCommandLineArgv_new()
  if not global_install_path then
    local base = fsredir.IsNeed and "%ProgramFiles(x86)%\\" or "%ProgramFiles%\\"
    if per_user then
      base = "%LOCALAPPDATA%\\Programs\\"
    end
    global_install_path = Lua_ExpandEnv(base .. global_install_basepath)
  end
  global_need_disk_space = global_need_disk_space or 20048128
  if global_startup_check_visable == nil then
    global_startup_check_visable = true
  end
  -- A configured false stays false; only a missing value becomes true.
  if global_startup_check == nil then
    global_startup_check = true
  end
  if global_enable_ss_install == true then
    if _G.global_default_ss_install then
      global_ss_install = true
      global_ss_run = true
    else
      analy_filename_with_ss_param()
    end
  end
  global_custom_reg_list = global_custom_reg_list or {}
  if global_show_completewindow == nil then
    global_show_completewindow = true
  end
  for _, option in ipairs({"DesktopShortcutChk", "StartMenuShortcutChk", "QuickLaunchChk", "ShouldStartWithWindowsChk"}) do
    if _G[option] == nil then
      _G[option] = true
    end
  end
  if global_ss_install == true then
    analy_filename_with_shortcut_param()
  end
  -- Once the switches have said whether anyone is there to read it.
  if Lua_GetOSVersion() < 6 then
    if not (global_enable_ss_install and global_ss_install) then
      Lua_MsgBox(global_product_name .. " 目前只支持WIN7和更新的Windows操作系统！")
    end
    FailInstall(EXIT_UNSUPPORTED_OS, "Windows older than 6.0")
  end
  CheckInstalledVersion(msg_title)
end

function VELSE_BeforeInstall()
  CheckClient()
  global_tb_version = VersionParts(global_version)
  local v = global_tb_version
  global_dwversion = (((v[1] or 0) * 100 + (v[2] or 0)) * 100 + (v[3] or 0)) * 10000 + (v[4] or 0)
  -- The folder settled in VELSE_BeforeInit, or the one the user accepted in the dialog.
  Lua_Logout(tostring(global_install_path))
  -- The dialog applied the folder rule already; a silent run (-path= or the default) applies it
  -- here, and a refused folder ends the run before anything is written. A switch names the
  -- folder itself (an update passes the folder of the earlier install): no base name is given,
  -- so nothing is appended to it.
  if global_ss_install then
    local folder, reason = Lua_CheckInstallFolder(global_install_path)
    if not folder then
      FailInstall(EXIT_FOLDER_REFUSED,
                  "the install folder is refused: " .. tostring(global_install_path) .. ": " .. reason)
    end
    global_install_path = folder
  end
  -- Only a folder this install makes may later be removed as a whole: decided before anything
  -- creates it (the dialog does not).
  install_created_folder = not Lua_PathFileExists(global_install_path)
  Lua_CreateDirectory(global_install_path)
end

-- A payload file that cannot be created is moved aside and written again (0); when it cannot
-- be moved the extraction stops (2).
local function on_extract_error(path, code)
  Lua_Logout(path .. string.format("  创建文件出错:%d", code))
  if MoveAsideForReboot(path, tmp_path) then
    return 0
  end
  return 2
end

-- KiB of the files the install manifest lists; the configured need when it cannot be read.
local function installed_kib(folder)
  local size = Lua_InstalledSize(folder)
  if size == nil or size == 0 then
    Lua_Logout("the installed size cannot be read: the configured disk space is given")
    size = math.ceil((tonumber(global_need_disk_space) or 0) / 1024)
  end
  return size
end

-- The product's keys and its uninstall entry as package managers read it: in HKLM for the
-- machine, in HKCU for a per-user install (which writes nothing machine-wide).
local function registry_entries(folder)
  local key, uninst = global_reg_sub_key, global_uninst_sub_key
  local root = ProductRoot(per_user)
  local function entry(hkey, subkey, value, datatype, data, overwrite)
    return {hkey = hkey, subkey = subkey, value = value, datatype = datatype, data = data, overwrite = overwrite}
  end
  local uninstaller = string.format('"%s\\Uninstall.exe"', folder)
  local entries = {}
  if not per_user then
    entries = {
      entry("HKLM", key, "AppPath", "REG_SZ", folder, true),
      entry("HKLM", key, "UnionId", "REG_DWORD", global_union_id, global_cover_unionId),
      entry("HKLM", key, "OEMUnionId", "REG_DWORD", oem_union_id, global_cover_unionId),
      entry("HKLM", key, "OemID", "REG_DWORD", 1, true),
      entry("HKLM", key, "UserID", "REG_BINARY", 0, true),
    }
  end
  local rest = {
    entry("HKCU", key, "AppPath", "REG_SZ", folder, true),
    entry("HKCU", key, "UnionId", "REG_DWORD", global_union_id, global_cover_unionId),
    entry("HKCU", key, "OEMUnionId", "REG_DWORD", oem_union_id, global_cover_unionId),
    entry("HKCU", key, "OemID", "REG_DWORD", 1, true),
    entry("HKCU", key, "UserID", "REG_BINARY", 0, true),
    entry("HKCU", key, "DisplayVersion", "REG_SZ", global_version, true),
    entry("HKCU", key, "Version", "REG_DWORD", global_dwversion, true),
    entry(root, uninst, "DisplayIcon", "REG_SZ", main_app_fullpath, true),
    entry(root, uninst, "DisplayName", "REG_SZ", global_product_name, true),
    entry(root, uninst, "DisplayVersion", "REG_SZ", global_version, true),
    entry(root, uninst, "EstimatedSize", "REG_DWORD", installed_kib(folder), true),
    entry(root, uninst, "NoModify", "REG_DWORD", 1, true),
    entry(root, uninst, "NoRepair", "REG_DWORD", 1, true),
    entry(root, uninst, "Publisher", "REG_SZ", global_company_name, true),
    -- Quoted: the default folder contains spaces.
    entry(root, uninst, "UninstallString", "REG_SZ", uninstaller, true),
    entry(root, uninst, "QuietUninstallString", "REG_SZ", uninstaller .. " /S", true),
    entry(root, uninst, "InstallLocation", "REG_SZ", folder, true),
    entry(root, uninst, "InstallDate", "REG_SZ", os.date("%Y%m%d"), true),
  }
  if global_about_url then
    rest[#rest + 1] = entry(root, uninst, "URLInfoAbout", "REG_SZ", global_about_url, true)
  end
  for _, e in ipairs(rest) do
    entries[#entries + 1] = e
  end
  return entries
end

-- Writes the entries; one the product needs (the uninstall entry) that cannot be written ends the
-- install with its exit code and the reason in the log.
function WriteRegistryEntries(list)
  for _, e in ipairs(list or {}) do
    local ok = Lua_RegAdd(e.hkey, e.subkey, e.value, e.datatype, e.data, e.overwrite)
    if not ok and e.subkey == global_uninst_sub_key then
      FailInstall(EXIT_REGISTRY, string.format("cannot write %s\\%s %s", e.hkey, e.subkey, e.value))
    end
  end
end

-- The Run value that starts the product with Windows, or its removal.
function WriteRunValue(folder)
  if not ShouldStartWithWindowsChk then
    Lua_RegDel("HKCU", run_key, global_product_name_inner)
    return
  end
  -- Quoted: the default folder contains spaces.
  local command = string.format('"%s\\%s" /auto', folder, global_main_app_name)
  if not Lua_RegAdd("HKCU", run_key, global_product_name_inner, "REG_SZ", command, true) then
    FailInstall(EXIT_REGISTRY, "cannot write the Run value " .. global_product_name_inner)
  end
end

local function write_merchant_id()
  local merchant = Lua_RegQuery("HKCU", global_reg_sub_key, "MerchantID")
  if merchant ~= nil and merchant == "" then
    Lua_RegDel("HKCU", global_reg_sub_key, "MerchantID")
  end
  local installed = Lua_RegQuery("HKLM", global_reg_sub_key, "AppPath") or Lua_RegQuery("HKCU", global_reg_sub_key, "AppPath")
  if not installed and global_merchant_id then
    Lua_RegAdd("HKCU", global_reg_sub_key, "MerchantID", "REG_SZ", global_merchant_id, global_merchant_id_overwrite)
  end
end

-- The Start menu of everyone (CSIDL_COMMON_PROGRAMS) or, per user, the user's own (CSIDL_PROGRAMS).
function StartMenuCsidl()
  return per_user and 2 or 23
end

local function create_start_menu(folder)
  local group = string.format("%s\\%s", "%COMMPROGRAMS%", global_product_name)
  DeleteFileAndDirect(group, true)
  Lua_DeleteFile(group)
  fsredir:Revert()
  Lua_CreateShortcut(main_app_fullpath,
                     string.format("%s\\%s\\%s.lnk", "%COMMPROGRAMS%", global_product_name, global_product_name),
                     "/menu", nil)
  Lua_CreateShortcut(folder .. "\\Uninstall.exe",
                     string.format("%s\\%s\\卸载%s.lnk", "%COMMPROGRAMS%", global_product_name, global_product_name),
                     "", nil)
end

function VELSE_OnInstall()
  local folder = global_install_path
  if per_user then
    Lua_Logout("service step skipped: a per-user install has no service")
  else
    RemoveService(service_name)
  end
  EndProcesses(global_main_app_name)
  EndProcesses("Tessaly.exe")
  Sleep(1000)
  checkShellExt(ShellExtensionPath(folder))
  tmp_path = ChooseScratchFolder(tmp_path, folder)
  -- Before the first file is written, so that every file extracted inherits it: a folder outside
  -- Program Files is closed to other users (they could otherwise replace the service's program).
  -- A per-user folder lies in the user's profile, closed to other users already, and must stay
  -- the user's to write (the protected list gives users read only).
  if per_user then
    Lua_Logout("install folder permissions: the user's profile's")
  else
    local protected, how = Lua_ProtectInstallFolder(folder)
    Lua_Logout("install folder permissions: " .. tostring(how))
    if not protected then
      Lua_MsgBox("安装目录无法设置访问权限，安装程序将终止！", msg_title)
      os.exit(EXIT_EXTRACT)
    end
  end
  local written = {}
  local extracted = Lua_UnCompress7z("App.7z", folder, false, function(path)
    written[#written + 1] = path
  end, on_extract_error)
  if not extracted then
    Lua_WriteInstallManifest(folder, install_created_folder, written)
    Lua_MsgBox("释放文件时出现错误，安装程序将终止！", msg_title)
    os.exit(EXIT_EXTRACT)
  end
  Lua_ExtractResource("LUA", "GLOBAL_VAR.LUAC", folder .. "\\Uninst.dar0")
  Lua_ExtractResource("LUA", "UNINSTSCRIPT.LUAC", folder .. "\\Uninst.dar1")
  written[#written + 1] = folder .. "\\Uninst.dar0"
  written[#written + 1] = folder .. "\\Uninst.dar1"
  -- Over an earlier install the files it listed that this version does not carry go (the user's
  -- own files were never listed and stay); then this version's list replaces the old one.
  local replaced, removed = Lua_ReplaceInstallManifest(folder, install_created_folder, written)
  if replaced then
    Lua_Logout(string.format("install manifest written, %s file(s) of the earlier version removed", tostring(removed)))
  else
    Lua_Logout("writing the install manifest failed: " .. folder)
  end
  main_app_fullpath = folder .. "\\" .. global_main_app_name

  local helper_path = string.format("%s\\%s", folder, "func_helper.dll")
  local helper = GLibTab[helper_path]
  if helper:Get("IsOSWin7", "bool") then
    Lua_Logout("Win7")
  end
  local import_certificate = helper:Get("ImportCertificate", "bool")
  if import_certificate(WString.New(nil, folder .. "\\http.cer")) then
    Lua_Logout("ImportCert OK")
  end
  Lua_DeleteFile(string.format("%s\\http.cer", folder))

  write_merchant_id()
  reg_add_list = registry_entries(folder)
  WriteRegistryEntries(reg_add_list)
  WriteRegistryEntries(global_custom_reg_list)

  fsredir:Disable()
  Lua_RegVarByCSIDL("COMMPROGRAMS", StartMenuCsidl())
  Lua_RegVarByCSIDL("DESKTOP", 16)
  Lua_Logout("VELSE_OnInstall_8")
  Lua_DeleteFile(string.format("%s\\%s.lnk", "%DESKTOP%", global_old_product_name))
  Lua_RegistDll(ShellExtensionPath(folder), RegisterOptions(per_user), false)
  if DesktopShortcutChk then
    local create_desktop_shortcut = helper:Get("CreateDesktopShortcut", "void")
    -- The helper writes it, not the host: journaled here so a rollback takes it away again.
    Lua_SaveFile(string.format("%s\\%s.lnk", "%DESKTOP%", global_product_name))
    create_desktop_shortcut(WString.New(nil, main_app_fullpath), WString.New(nil, global_main_wnd_cls),
                            WString.New(nil, global_product_name))
  end
  if StartMenuShortcutChk then
    create_start_menu(folder)
    Lua_RegAdd("HKCU", global_reg_sub_key, "StartMenuShortcutChk", "REG_DWORD", 1, true)
  else
    Lua_RegAdd("HKCU", global_reg_sub_key, "StartMenuShortcutChk", "REG_DWORD", 0, true)
  end
  WriteRunValue(folder)
  helper:UnLoad()
  GLibTab[helper_path] = nil
  fsredir:Revert()
  if global_create_log_folder == true then
    local log_folder = folder .. "\\log"
    if not Lua_PathFileExists(log_folder) then
      Lua_CreateDirectory(log_folder)
      Lua_WriteInstallManifest(folder, install_created_folder, {}, {log_folder})
    end
  end
  if tmp_path ~= Lua_ExpandEnv("%TMP%") then
    Lua_DelFileRecursive(tmp_path)
    Lua_DeleteFileAfterReboot(tmp_path)
  end
end

function VELSE_BeforeComplete()
  if is_upgrade == true and global_show_completewindow == false then
    start_app()
  end
  add_firewall_rule()
  if per_user then
    Lua_Logout("service not installed: a per-user install has no service")
  else
    -- The service program installs itself: the service as it is now is what a rollback restores.
    Lua_SaveService(service_name)
    RunAndWait(global_install_path .. "\\" .. service_file, "--install")
  end
  RunApp()
  SendInstallReport()
  notify_association_changed()
end

function VELSE_AfterComplete()
end
