-- instscript.lua - sample install script: settles the install folder and records each event.
-- The folder is under the temporary folder so the sample needs no rights and no host functions.

local function temp_folder()
  return os.getenv("TEMP") or os.getenv("TMP") or "."
end

global_install_path = temp_folder() .. "\\" .. global_install_basepath

local record_path = temp_folder() .. "\\velsetup-sample-install.txt"

local function record(line)
  local f = io.open(record_path, "a")
  if f then
    f:write(line, "\n")
    f:close()
  end
end

function VELSE_BeforeInit()
  os.remove(record_path)
  record("BeforeInit product=" .. global_product_name .. " version=" .. global_version)
end

function VELSE_BeforeInstall()
  record("BeforeInstall InstallPath=" .. tostring(InstallPath) ..
         " silent=" .. tostring(global_ss_install))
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
