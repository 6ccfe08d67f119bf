-- instscript.lua - test install script: records every event in the file named by VEL_T_TRACE.
local trace_path = os.getenv("VEL_T_TRACE")
local scenario = os.getenv("VEL_T_SCENARIO") or ""
global_install_path = os.getenv("VEL_T_INSTALL_PATH") or ""

local function record(line)
  if not trace_path then return end
  local f = assert(io.open(trace_path, "ab"))
  f:write(line, "\n")
  f:close()
end

function VELSE_BeforeInit()
  record("BeforeInit")
  if scenario == "error" then error("boom 故障") end
  if scenario == "ss" then global_ss_install = true end
  if scenario == "ss_disabled" then
    global_enable_ss_install = false
    global_ss_install = true
  end
  if scenario == "exit0" then os.exit(0) end
  if scenario == "exit7" then os.exit(7) end
end

-- The kernel's and the window manager's functions through the native bridge.
local function sleep(ms)
  GLibTab.kernel32:Get("Sleep")(ms)
end

local function message_box(text, caption)
  GLibTab.user32:Get("MessageBoxW", "int")(0, WString.New(nil, text), WString.New(nil, caption), 0)
end

local function file_exists(path)
  local f = io.open(path, "rb")
  if f then f:close() end
  return f ~= nil
end

function VELSE_BeforeInstall()
  record("BeforeInstall ss=" .. tostring(global_ss_install) .. " path=" .. tostring(global_install_path))
  if not global_ss_install then
    record("options licence=" .. tostring(LicenceChk) .. " autostart=" .. tostring(ShouldStartWithWindowsChk) ..
           " menu=" .. tostring(StartMenuShortcutChk))
  end
  if scenario == "box" then message_box("VELSE_BeforeInstall", "VelTestBox") end
end

-- Ends the install worker's way: os.exit with VEL_T_EXIT, abort() or a crash inside a native call,
-- or a delete of the file VEL_T_LOCKED (held open by the test).
local function worker_end()
  if scenario == "worker_exit" then
    sleep(300)  -- the dialog's progress timer ticks meanwhile
    os.exit(tonumber(os.getenv("VEL_T_EXIT")))
  end
  if scenario == "abort" then GLibTab.msvcrt:Get("abort")() end
  if scenario == "crash" then GLibTab.kernel32:Get("RaiseException")(0xC0000005, 1, 0, 0) end
  if scenario == "delete_locked" then
    record("deleted " .. tostring(Lua_DeleteFile(os.getenv("VEL_T_LOCKED"))))
  end
end

-- The transaction's scenarios: a folder with a file and a value in a key of their own are written,
-- then the install ends with VEL_T_EXIT ("tx_exit"), waits to be killed ("tx_hold") or goes on
-- ("tx_keep").
local function transaction_scenario()
  if string.sub(scenario, 1, 3) ~= "tx_" then return end
  Lua_CreateDirectory(global_install_path)
  Lua_CopyFile(Lua_GetModuleFileName(), global_install_path .. "\\copy.bin")
  Lua_RegAdd("HKCU", "Software\\VelSetupTxTest", "Value", "REG_SZ", "written", true)
  record("written")
  if scenario == "tx_exit" then os.exit(tonumber(os.getenv("VEL_T_EXIT"))) end
  if scenario == "tx_hold" then
    while true do sleep(100) end
  end
end

function VELSE_OnInstall()
  record("OnInstall")
  transaction_scenario()
  worker_end()
  -- Held until the test lets it go (at most a minute).
  if scenario == "hold" then
    local release = os.getenv("VEL_T_RELEASE")
    for _ = 1, 1200 do
      if file_exists(release) then break end
      sleep(50)
    end
  end
end

function VELSE_BeforeComplete()
  -- The dialog's progress, written while OnInstall ran, is there once it has returned.
  if global_install_progress_pos then
    record("BeforeComplete progress=" .. tostring(global_install_progress_pos > 0))
  else
    record("BeforeComplete")
  end
end

function VELSE_AfterComplete()
  record("AfterComplete")
end

if scenario == "nonfunc" then VELSE_OnInstall = 42 VELSE_BeforeComplete = {} end
