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

function VELSE_BeforeInstall()
  record("BeforeInstall ss=" .. tostring(global_ss_install) .. " path=" .. tostring(InstallPath))
end

function VELSE_OnInstall()
  record("OnInstall")
end

function VELSE_BeforeComplete()
  record("BeforeComplete")
end

function VELSE_AfterComplete()
  record("AfterComplete")
end

if scenario == "nonfunc" then VELSE_OnInstall = 42 VELSE_BeforeComplete = {} end
