-- instscript.lua - benchmark install: a silent run that unpacks the payload into VEL_BENCH_DEST.
global_install_path = os.getenv("VEL_BENCH_DEST") or ""

function VELSE_BeforeInit()
  global_ss_install = true
end

function VELSE_OnInstall()
  -- A file that cannot be written stops the run: the benchmark must not time a partial install.
  if not Lua_UnCompress7z("App.7z", global_install_path, false, nil, function() return 2 end) then
    os.exit(1)
  end
end
