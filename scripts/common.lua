-- common.lua - helpers compiled into both the install chunk and the uninstall chunk (they run
-- first in each): the bridge's kernel calls, file-system redirection, the service, processes,
-- shell-extension removal and moving locked files aside.

-- Exit codes of the setup and the uninstaller besides 0 (README lists them all).
EXIT_EXTRACT = 1
EXIT_UNSUPPORTED_OS = 5
EXIT_OTHER_CHANNEL = 6
EXIT_REGISTRY = 7
EXIT_FOLDER_REFUSED = 9
EXIT_NEWER_INSTALLED = 11

-- Ends the run with code, the reason in the log.
function FailInstall(code, reason)
  Lua_Logout("install ends with code " .. code .. ": " .. reason)
  os.exit(code)
end

-- The kernel's Sleep through the native bridge.
function Sleep(ms)
  local sleep = GLibTab.kernel32:Get("Sleep")
  sleep(ms)
end

-- The file-system redirection switch of a 32-bit process on 64-bit Windows: fsredir:Disable()
-- and fsredir:Revert() act only when IsNeed; elsewhere they do nothing.
function BuildFsRedir()
  local redir = {}
  redir.IsNeed = Lua_GetOSVersion() > 5 and Lua_IsWow64() == true
  local kernel32 = GLibTab.kernel32
  redir.Wow64DisableWow64FsRedirection = kernel32:Get("Wow64DisableWow64FsRedirection", "int")
  redir.Wow64RevertWow64FsRedirection = kernel32:Get("Wow64RevertWow64FsRedirection", "int")
  if redir.IsNeed then
    redir.pOld = RawBuffer.New(4)
    function redir:Disable()
      self.Wow64DisableWow64FsRedirection(self.pOld)
    end
    function redir:Revert()
      self.Wow64RevertWow64FsRedirection(self.pOld:OffsetGetAsUInt32(0))
    end
  else
    function redir:Disable() end
    function redir:Revert() end
  end
  return redir
end

-- Every run of decimal digits in a version text, as numbers, in order ("1.0.0.6" -> 1, 0, 0, 6).
function VersionParts(version)
  local parts = {}
  for digits in string.gmatch(tostring(version or ""), "(%d+)|*") do
    table.insert(parts, tonumber(digits))
  end
  return parts
end

-- -1, 0 or 1 as version a is older than, the same as or newer than b, part by part (a missing
-- part counts as 0: "2.0" is "2.0.0.0").
function CompareVersions(a, b)
  local pa, pb = VersionParts(a), VersionParts(b)
  for i = 1, math.max(#pa, #pb) do
    local x, y = pa[i] or 0, pb[i] or 0
    if x ~= y then
      return x < y and -1 or 1
    end
  end
  return 0
end

-- Whom this run installs for: true for a per-user install (the host settled it at start), and
-- whether the process is elevated.
function IsPerUserInstall()
  local scope, elevated = Lua_GetInstallScope()
  return scope == "user", elevated
end

-- The registry root of the product's own keys and its uninstall entry in that scope.
function ProductRoot(perUser)
  return perUser and "HKCU" or "HKLM"
end

-- The same folder, letter case and a trailing backslash aside.
function SameFolder(a, b)
  if a == nil or b == nil then
    return false
  end
  local function norm(path)
    return string.lower((string.gsub(tostring(path), "\\+$", "")))
  end
  return norm(a) == norm(b)
end

-- The folder part of a path, or its first three characters (the drive root).
function path_remove_filename(path)
  return string.match(path, "^(%a:\\.+)\\[^\\]*$") or string.sub(path, 1, 3)
end

function DeleteFileAndDirect(path, quiet)
  if path == nil then
    return
  end
  if quiet then
    Lua_DelFileRecursive(path, function() end)
  else
    Lua_DelFileRecursive(path)
  end
end

-- A program run hidden and waited for (no verb).
function RunAndWait(exe, params)
  return Lua_Exec(exe, "", params, true)
end

-- A double quote in a path would end the quoted argument it is put in and change the command.
function HasQuote(text)
  return string.find(tostring(text), '"', 1, true) ~= nil
end

-- System tools by bare name: the host finds them through the system folder API, never through
-- %windir%, which in an elevated install comes from the user's environment.
SC_EXE, REGSVR32_EXE, NETSH_EXE = "sc.exe", "regsvr32.exe", "netsh.exe"

-- Stops the service and deletes it, both through the service manager (Lua_SCM), which keeps the
-- service's state first so that a failed install puts it back.
function RemoveService(name)
  local stopped = Lua_SCM(name, "stop")
  Lua_Logout(string.format("stop service %s: %s", name, tostring(stopped)))
  local deleted = Lua_SCM(name, "delete")
  Lua_Logout(string.format("delete service %s: %s", name, tostring(deleted)))
end

-- Ends every running process of that executable name (each call ends one).
function EndProcesses(name)
  for _ = 1, 16 do
    if not Lua_KillAllTaskByName(name) then
      return
    end
  end
end

-- regsvr32's options that register a COM server for the machine or, per user, for this user only
-- (its DllInstall with "user" writes HKCU\Software\Classes); unregistering adds "/u".
function RegisterOptions(perUser)
  return perUser and "/n /i:user /s" or "/i /s"
end

-- Unregisters a COM server and waits for the registration tool: the DLL is deleted right after.
-- A failed install registers it again (its file is put back first: the undo runs backwards).
function UnregisterDllAndWait(dll, perUser)
  if HasQuote(dll) then
    Lua_Logout("not unregistered (a quote in its path): " .. dll)
    return false
  end
  Lua_OnRollback(REGSVR32_EXE, string.format('%s "%s"', RegisterOptions(perUser), dll))
  return RunAndWait(REGSVR32_EXE, string.format('/u %s "%s"', RegisterOptions(perUser), dll))
end

-- The folder where files that cannot be overwritten or deleted are moved: the temporary folder,
-- or "del_reboot" beside the install folder when that is on another drive (a move stays on
-- its drive). Returns the folder.
function ChooseScratchFolder(scratch, folder)
  if string.lower(string.sub(scratch, 1, 1)) ~= string.lower(string.sub(folder, 1, 1)) then
    scratch = path_remove_filename(folder) .. "\\del_reboot"
    Lua_CreateDirectory(scratch)
  end
  return scratch
end

-- Moves a file that is in use to a unique "JsZip" name in the scratch folder and marks it for
-- deletion at the next restart. Returns whether it was moved.
function MoveAsideForReboot(path, scratch)
  local reserved = Lua_GetTempFileName(scratch, "JsZip")
  if not reserved then
    Lua_Logout("no temporary name in " .. tostring(scratch))
    return false
  end
  local target = Lua_PathYetAnotherMakeUniqueName(reserved)
  Lua_DeleteFileEx(reserved)
  Lua_Logout(target)
  if target ~= "" and Lua_MoveFile(path, target) then
    Lua_DeleteFileAfterReboot(target)
    return true
  end
  return false
end

-- Unregisters a shell extension and deletes it; one that cannot be deleted is moved to a
-- unique name under Lua_GetTempPath() and deleted at the next restart.
function RemoveShellExtension(dll, tmpName, perUser)
  UnregisterDllAndWait(dll, perUser)
  if Lua_DeleteFileEx(dll) == true then
    return
  end
  Lua_Logout(dll .. "  Delete Failed!!!")
  local target = Lua_PathYetAnotherMakeUniqueName(Lua_GetTempPath() .. "\\" .. tmpName)
  Lua_Logout(target .. "  generate tmpfile")
  if Lua_MoveFile(dll, target) then
    Lua_DeleteFileAfterReboot(target)
  else
    Lua_Logout(dll .. "  move to tmp Failed!!!")
  end
end

-- 64-bit Windows, whichever setup runs on it: a 32-bit setup is a WoW64 process there, while a
-- 64-bit setup is not, so the system's own processor architecture decides
-- (GetNativeSystemInfo: 9 = x64, 12 = ARM64).
function IsWindows64()
  if Lua_IsWow64() then
    return true
  end
  local info = RawBuffer.New(64)  -- SYSTEM_INFO: 36 bytes on x86, 48 on x64
  GLibTab.kernel32:Get("GetNativeSystemInfo")(info)
  local arch = info:OffsetGetAsUInt16(0)
  return arch == 9 or arch == 12
end

-- The shell extension that fits the system: the 64-bit one on 64-bit Windows.
function ShellExtensionPath(folder)
  if IsWindows64() then
    return folder .. "\\IShellExtTessaly64.dll"
  end
  return folder .. "\\IShellExtTessaly.dll"
end
